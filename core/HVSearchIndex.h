#pragma once

#include "core/HVSerialWorker.h"
#include "core/HVSharedRows.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The texts of some keys of a list's rows, folded for the search (foldForSearch) and laid end to
// end in one buffer, so that a search folds only its needle and finds all rows in one pass.
class HVSearchIndex {
public:
    explicit HVSearchIndex(std::vector<const char*> keys) : keys_(std::move(keys)) {}
    // Over "artist", "title" and "album": the text search.
    static HVSearchIndex forTextSearch();

    // Folds the keys' texts of the rows; a key that is missing or holds no text adds nothing.
    void build(const HVRows& rows);
    // The rows given to build() where the text of one of the keys contains the text, ignoring
    // case and diacritics, in order; an empty text matches nothing.
    HVRows find(const HVRows& rows, std::string_view text) const;
    void release();

private:
    std::vector<const char*> keys_;
    std::string folded_;                // per row, each key's folded text followed by 0xFF
    std::vector<std::size_t> rowEnds_;  // where each row's texts end in folded_
};

// The player window's text search over a list, run from a copy of the list's rows on a thread
// of its own, or at once on the caller's thread for a list of fewer than `inlineRows` rows. The
// searched texts are folded once for each state of a list (prepare() folds them ahead of the
// first key), so the keys typed one after another only match. Only the latest search's result
// is handed over: a search overtaken before it ran is not run, and isLatest() tells the caller
// whether a result that arrives is still the one wanted.
class HVListSearch {
public:
    struct Result {
        HVRowsRef list;              // the list searched
        std::uint64_t revision = 0;  // the state of the list the rows were found in
        std::string text;
        HVRows rows;                 // the list's rows whose texts contain the text, in order
        std::uint64_t ticket = 0;
    };
    // Called on the worker's thread, or on the caller's for a small list.
    using Landing = std::function<void(Result)>;

    // `beforeTask` runs on the search's thread before each of its tasks (a test holds it there).
    explicit HVListSearch(std::size_t inlineRows = 0, std::function<void()> beforeTask = {})
        : inlineRows_(inlineRows), worker_(std::move(beforeTask))
    {
    }

    // Folds the list's texts on the worker, unless they are folded for its state already.
    void prepare(const HVRowsRef& list);
    void find(const HVRowsRef& list, std::string text, Landing land);
    // Whether no later find() or cancel() came after the one that gave the ticket.
    bool isLatest(std::uint64_t ticket) const { return latest_->load() == ticket; }
    // The results of the searches asked for so far are no longer wanted.
    void cancel() { ++*latest_; }
    // Frees the folded texts.
    void release();
    // Waits until the work asked for so far has run.
    void wait() { worker_.wait(); }

private:
    // A list's folded texts, for the rows of one state of it.
    struct Folded {
        HVSearchIndex index = HVSearchIndex::forTextSearch();
        HVRows rows;
        std::weak_ptr<const HVSharedRows> list;
        std::uint64_t revision = 0;
        // Folds the list as it is now, unless it is folded for that state already.
        void update(const HVRowsRef& list);
        void clear();
    };
    static Result search(Folded& folded, const HVRowsRef& list, std::string_view text, std::uint64_t ticket);

    std::size_t inlineRows_;
    std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    Folded callerFolded_;                                         // the caller's thread only
    std::shared_ptr<Folded> workerFolded_ = std::make_shared<Folded>();  // the worker only
    HVSerialWorker worker_;  // last: joined before the rest goes
};
