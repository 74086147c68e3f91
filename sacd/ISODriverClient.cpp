/*
 * Drives a shared isodsd_driver instance for one client object. runExtract calls it on the
 * caller's thread, while doExtract queues argument vectors that a single worker thread runs in
 * ticket order. lock_ guards the run count, the extracting flag and the damage reports, which the
 * driver's callbacks also update; queueMutex_ guards the queue and worker state. A cancel marks
 * every ticket issued so far as cancelled and asks the driver to stop this object's run.
 */
#include "sacd/ISODriverClient.h"

#include "platform/foundation/Log.h"
#include "sacd/SacdDiscInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr std::size_t MAX_ARGUMENTS = 100;

} // namespace

ISODriverClient::ISODriverClient(sacd::isodsd_driver& driver, std::size_t infoBufferSize)
    : driver_(driver), meta_json_str(infoBufferSize, '\0')
{
}

ISODriverClient::~ISODriverClient()
{
    std::lock_guard lock(queueMutex_);
    if (thread_.joinable()) {
        // The last owner may be the background run itself.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void ISODriverClient::store(std::atomic<std::uint64_t>& field, unsigned long value)
{
    std::lock_guard lock(lock_);
    field = value;
}

void ISODriverClient::extractDond()
{
    std::lock_guard lock(lock_);
    // Clears the flag only for a sole run; with runs_ at 2 (one more queued) it stays true.
    isExtracting_ = runs_ > 1;
}

bool ISODriverClient::isExtratRunning() const
{
    std::lock_guard lock(lock_);
    return isExtracting_;
}

void ISODriverClient::doExtract(std::vector<std::string> arguments)
{
    {
        std::lock_guard lock(lock_);
        // The flag and count rise before queueing, so isExtratRunning is true at once and
        // cancelExtract already acts on a run still in the queue.
        isExtracting_ = true;
        ++runs_;
    }
    std::lock_guard lock(queueMutex_);
    queue_.push_back({std::move(arguments), nextTicket_++});
    // A working worker will take the new entry itself; only an idle worker is joined and replaced.
    if (working_)
        return;
    working_ = true;
    // A worker that is no longer working_ has taken its last run off the queue and is only
    // returning: joining it does not wait for an extraction.
    if (thread_.joinable())
        thread_.join();
    // The captured shared_ptr keeps the object alive until the worker returns. shared_from_this
    // throws unless the object is already owned by a shared_ptr.
    thread_ = std::thread([self = shared_from_this()] { self->runQueue(); });
}

void ISODriverClient::runQueue()
{
    for (;;) {
        QueuedRun run;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) {
                working_ = false;
                return;
            }
            run = std::move(queue_.front());
            queue_.pop_front();
            currentTicket_ = run.ticket;
        }
        // A cancelled run is skipped without calling the driver. A failure is logged only if no
        // cancel came meanwhile, naming element 4, the image path in vectors from
        // extractArguments.
        if (run.ticket >= cancelledBelow_ && runDriver(run.arguments) != 0 && run.ticket >= cancelledBelow_)
            platform::log("SACD extraction failed: " + (run.arguments.size() > 4 ? run.arguments[4] : std::string()));
        // UINT64_MAX is never below cancelledBelow_, so reports from runExtract calls trigger no
        // cancel.
        currentTicket_ = UINT64_MAX;
        endRun();
    }
}

std::vector<std::string> ISODriverClient::extractArguments(const std::string& imagePath,
                                                           const std::optional<std::string>& outPath,
                                                           const std::optional<std::string>& convertType,
                                                           const std::optional<std::string>& tracks)
{
    const std::string parent = std::filesystem::path(imagePath).parent_path().string();
    // For example, "/music/disc.iso" with no outPath gives "/music", and a bare "disc.iso" has an
    // empty parent and gives ".".
    const std::string folder = outPath ? *outPath : parent.empty() ? std::string(1, '.') : parent;
    const char* mode = convertType == "dsf" ? "s" : convertType == "tmp" ? "t" : "p";
    // Matches the driver's parse. '2' is not 'm', so the two-channel area is preferred. 'n' is not
    // 'c', so DST is not decoded. Element 4 is the image, 5 the folder and 6 the optional track
    // list.
    std::vector<std::string> arguments = {"isodsd", "2", mode, "n", imagePath, folder};
    if (tracks)
        arguments.push_back(*tracks);
    return arguments;
}

void ISODriverClient::extractDSDFromISO(const std::string& imagePath, const std::optional<std::string>& outPath,
                                        const std::optional<std::string>& convertType,
                                        const std::optional<std::string>& tracks)
{
    if (imagePath.empty())
        return;
    doExtract(extractArguments(imagePath, outPath, convertType, tracks));
}

std::optional<nlohmann::json> ISODriverClient::fallbackDiscInfo(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::string_view key = "\"tracks\":";
    const std::size_t at = lower.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    std::size_t pos = at + key.size();
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '\t'))
        ++pos;
    int n = 0;
    // The n < 1000 guard stops accumulating before int can overflow. For example, "tracks": 12
    // gives 12, while 0 or 150 is rejected below.
    while (pos < lower.size() && std::isdigit(static_cast<unsigned char>(lower[pos])) && n < 1000)
        n = n * 10 + (lower[pos++] - '0');
    if (n <= 0 || n >= 100)
        return std::nullopt;

    std::string titles;
    for (int k = 1; k <= n; ++k) {
        char title[48];
        std::snprintf(title, sizeof title, "{\"title\": \"Track %02d\"}", k);
        if (k > 1)
            titles += ",\n";
        titles += title;
    }
    char head[160];
    std::snprintf(head, sizeof head,
                  "{\"version\":  1.20,\n\"date\": \"2021-01-01\",\n\"catalog\": \"SACD\",\n\"tracks\": %d,\n"
                  "\"channel\": 2,\n\"track\": [\n",
                  n);
    const std::string record = head + titles + "\n]\n}";
    platform::log(record);
    nlohmann::json parsed = nlohmann::json::parse(record, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<nlohmann::json> ISODriverClient::getIOSMetaInfomation(const std::string& imagePath)
{
    std::fill(meta_json_str.begin(), meta_json_str.end(), '\0');
    // Mode 'P' only prints disc information, so the driver does not wait for the instance's
    // running extraction.
    runExtract({"isodsd", "2", "P", "n", imagePath});
    const std::string text(meta_json_str.data(), ::strnlen(meta_json_str.data(), meta_json_str.size()));
    if (text.empty())
        return std::nullopt;
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    // Invalid JSON falls back to the synthetic record, itself possibly none; either result
    // replaces the cached value.
    if (parsed.is_discarded())
        isoMetaInfoDic_ = fallbackDiscInfo(text);
    else
        isoMetaInfoDic_ = std::move(parsed);
    return isoMetaInfoDic_;
}

void ISODriverClient::cancelExtract()
{
    std::lock_guard lock(lock_);
    if (isExtracting_) {
        {
            // lock_ is held while queueMutex_ is taken. doExtract and runQueue take queueMutex_
            // without holding lock_, so the two are not nested the other way.
            std::lock_guard queueLock(queueMutex_);
            // Every ticket issued so far becomes cancelled: runQueue skips those runs, and later
            // requests get tickets at or above this bound.
            cancelledBelow_ = nextTicket_;
        }
        driver_.cancel(this);   // also reaches a run that is just starting
    }
}

int ISODriverClient::runExtract(const std::vector<std::string>& arguments)
{
    {
        std::lock_guard lock(lock_);
        isExtracting_ = true;
        ++runs_;
    }
    const int result = runDriver(arguments);
    endRun();
    return result;
}

std::vector<std::string> ISODriverClient::damageReports() const
{
    std::lock_guard lock(lock_);
    return damageReports_;
}

void ISODriverClient::messageCallback(const char* message, void* userdata)
{
    auto* self = static_cast<ISODriverClient*>(userdata);
    platform::log(message);
    std::lock_guard lock(self->lock_);
    self->damageReports_.emplace_back(message);
}

int ISODriverClient::runDriver(const std::vector<std::string>& arguments)
{
    {
        std::lock_guard lock(lock_);
        damageReports_.clear();
    }
    // Keeps at most MAX_ARGUMENTS strings. The copies give the driver writable char pointers that
    // live until the call returns.
    std::vector<std::string> copies(arguments.begin(),
                                    arguments.begin() + static_cast<long>(std::min(arguments.size(), MAX_ARGUMENTS)));
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return driver_.run(static_cast<int>(copies.size()), argv.data(), meta_json_str.data(), progressCallback, this,
                       messageCallback);
}

void ISODriverClient::endRun()
{
    std::lock_guard lock(lock_);
    // Decrements and recomputes together: two runs going to one keep the flag set, and reaching
    // zero clears it.
    isExtracting_ = --runs_ > 0;
    // A cancel that reached no run stays for none after this one.
    driver_.forget_cancel(this);
}

void ISODriverClient::progressCallback(std::uint32_t* currentTrack, std::uint32_t* itemMibDone,
                                       std::uint32_t* itemPercent, std::uint32_t* trackCount, std::uint32_t* itemMib,
                                       std::uint32_t* totalPercent, void* userdata)
{
    auto* self = static_cast<ISODriverClient*>(userdata);
    if (self->currentTicket_ < self->cancelledBelow_)
        self->driver_.cancel(self);
    std::lock_guard lock(self->lock_);
    self->setCurrentTrack(*currentTrack);
    self->setCurrentTotalBytes(*itemMibDone);
    self->setCurrentProcessed(*itemPercent);
    self->setTotalTrack(*trackCount);
    self->setTotalBytes(*itemMib);
    self->setTotalProcessed(*totalPercent);
    // The 100 % report logs the six values once and calls extractDond; lock_ is already held,
    // which the recursive mutex allows.
    if (*totalPercent == 100) {
        char line[160];
        std::snprintf(line, sizeof line, "==> processed CT:%u CB:%u C%%:%u TC:%u TB:%u T%%:%u", *currentTrack,
                      *itemMibDone, *itemPercent, *trackCount, *itemMib, *totalPercent);
        platform::log(line);
        self->extractDond();
    }
}
