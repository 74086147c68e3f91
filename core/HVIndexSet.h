#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

// A set of row numbers held as runs of adjacent rows, in ascending order: every row of a large
// list selected costs one run, and so does each copy of that selection. Iterates row by row.
class HVIndexSet {
public:
    using Run = std::pair<std::size_t, std::size_t>;  // first and last row, both in the set
    using value_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::size_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::size_t*;
        using reference = std::size_t;

        const_iterator() = default;
        std::size_t operator*() const { return row_; }
        const_iterator& operator++()
        {
            if (row_ < (*runs_)[run_].second) {
                ++row_;
            } else {
                ++run_;
                row_ = run_ < runs_->size() ? (*runs_)[run_].first : 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return run_ == other.run_ && row_ == other.row_; }

    private:
        friend class HVIndexSet;
        const_iterator(const std::vector<Run>* runs, std::size_t run)
            : runs_(runs), run_(run), row_(run < runs->size() ? (*runs)[run].first : 0)
        {
        }
        const std::vector<Run>* runs_ = nullptr;
        std::size_t run_ = 0;
        std::size_t row_ = 0;
    };
    using iterator = const_iterator;

    HVIndexSet() = default;
    HVIndexSet(std::initializer_list<std::size_t> rows)
    {
        for (const std::size_t row : rows)
            insert(row);
    }

    // The rows first to last, both included.
    void insertRun(std::size_t first, std::size_t last)
    {
        if (last < first)
            return;
        // Runs that overlap [first, last] or touch it merge with it.
        auto from = std::lower_bound(runs_.begin(), runs_.end(), first,
                                     [](const Run& run, std::size_t row) { return run.second + 1 < row; });
        auto to = from;
        while (to != runs_.end() && to->first <= last + 1) {
            first = std::min(first, to->first);
            last = std::max(last, to->second);
            size_ -= to->second - to->first + 1;
            ++to;
        }
        from = runs_.erase(from, to);
        runs_.insert(from, Run{first, last});
        size_ += last - first + 1;
    }
    void insert(std::size_t row) { insertRun(row, row); }
    void clear()
    {
        runs_.clear();
        size_ = 0;
    }
    // Removes every row from `row` on.
    void eraseFrom(std::size_t row)
    {
        while (!runs_.empty() && runs_.back().second >= row) {
            Run& run = runs_.back();
            const std::size_t kept = run.first < row ? row - run.first : 0;
            size_ -= run.second - run.first + 1 - kept;
            if (kept == 0)
                runs_.pop_back();
            else
                run.second = row - 1;
        }
    }

    std::size_t count(std::size_t row) const
    {
        const auto run = std::upper_bound(runs_.begin(), runs_.end(), row,
                                          [](std::size_t r, const Run& each) { return r < each.first; });
        return run != runs_.begin() && std::prev(run)->second >= row ? 1 : 0;
    }
    bool contains(std::size_t row) const { return count(row) != 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return runs_.empty(); }
    // The lowest and the highest row; the set must not be empty.
    std::size_t front() const { return runs_.front().first; }
    std::size_t back() const { return runs_.back().second; }
    const std::vector<Run>& runs() const { return runs_; }

    const_iterator begin() const { return const_iterator(&runs_, 0); }
    const_iterator end() const { return const_iterator(&runs_, runs_.size()); }

    bool operator==(const HVIndexSet& other) const { return runs_ == other.runs_; }

private:
    std::vector<Run> runs_;  // ascending, neither overlapping nor touching
    std::size_t size_ = 0;
};
