#include "core/StoredRowsWriter.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Rows a piece holds: some megabytes of text, so that a few pieces in hand cost little.
constexpr std::size_t kRowsPerPiece = 20000;

// The pieces of one list, made by several threads in any order and handed over in theirs.
class Pieces {
public:
    Pieces(const HVRows& rows, std::size_t count, std::size_t ahead)
        : rows_(rows), made_(count), ahead_(ahead)
    {
    }

    // A maker's loop: makes the next piece not yet taken, while few enough wait to be written.
    void make()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || next_ == made_.size() || next_ < handed_ + ahead_; });
            if (stop_ || next_ == made_.size())
                return;
            const std::size_t k = next_++;
            lock.unlock();
            std::optional<std::string> text = piece(k);
            lock.lock();
            if (text)
                made_[k] = std::move(text);
            else
                stop_ = true;
            changed_.notify_all();
        }
    }

    // Piece k once it is made; nullopt when the making stopped first.
    std::optional<std::string> take(std::size_t k)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || made_[k]; });
        std::optional<std::string> text = std::exchange(made_[k], std::nullopt);
        handed_ = k + 1;
        changed_.notify_all();
        return text;
    }

    void stop()
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

private:
    std::optional<std::string> piece(std::size_t k) const
    {
        std::string text;
        const std::size_t first = k * kRowsPerPiece;
        const std::size_t last = std::min(rows_.size(), first + kRowsPerPiece);
        bool written = false;
        {
            platform::json::PrettyWriter writer(text);
            written = platform::json::appendPrettyElements(
                writer, first, last, rows_.size(),
                [this](platform::json::PrettyWriter& w, std::size_t i) { return rows_[i]->writePretty(w); });
        }
        return written ? std::optional(std::move(text)) : std::nullopt;
    }

    const HVRows& rows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::string>> made_;
    std::size_t next_ = 0;    // the next piece to make
    std::size_t handed_ = 0;  // pieces handed to the writer
    const std::size_t ahead_;
    bool stop_ = false;
};

} // namespace

bool writeStoredRows(const HVRows& rows, const std::function<bool(std::string_view)>& write)
{
    const std::size_t count = (rows.size() + kRowsPerPiece - 1) / kRowsPerPiece;
    // Two cores are left to the window's thread and the writer; two makers at least, six at most.
    const int cores = int(std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(count, std::size_t(std::clamp(cores - 2, 2, 6)));
    if (count < 2) {
        const auto text = platform::json::dumpPrettyArray(
            rows.size(), [&rows](platform::json::PrettyWriter& w, std::size_t i) { return rows[i]->writePretty(w); });
        return text && write(*text);
    }
    Pieces pieces(rows, count, 2 * threads);
    std::vector<std::thread> makers;
    for (std::size_t t = 0; t < threads; ++t)
        makers.emplace_back([&pieces] { pieces.make(); });
    bool written = write("[\n");
    for (std::size_t k = 0; written && k < count; ++k) {
        const std::optional<std::string> piece = pieces.take(k);
        written = piece && write(*piece);
    }
    pieces.stop();
    for (std::thread& maker : makers)
        maker.join();
    return written && write("]");
}
