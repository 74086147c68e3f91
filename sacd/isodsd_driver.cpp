#include "sacd/isodsd_driver.h"

#include "libsacd/disc_info_text.h"
#include "libsacd/input_stop.h"
#include "libsacd/output_names.h"
#include "libsacd/scarletbook_read.h"
#include "output/cue_sheet.h"
#include "output/extract_job.h"
#include "output/output_queue.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/SwapSeam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace sacd {

namespace {

constexpr std::size_t ALBUM_NAME_LIMIT = 511;
constexpr int MAX_TRACKS = 256;

enum class output_kind { none, dsf, dsdiff, edit_master, raw };

struct options {
    bool multichannel = false;
    output_kind kind = output_kind::none;
    bool number_names = false;
    bool export_cue = false;
    bool print_info = false;
    bool decode_dst = false;
    std::string input = "/dev/cdrom";
    std::string output_folder;
    std::string album_name;
    std::array<bool, MAX_TRACKS> selected{};
    bool any_selected = false;
};

// Numbers separated by blanks or commas, counted from 1; a positive n selects track
// (n - 1) modulo 256, anything else selects nothing.
void select_tracks(const char* list, options& o)
{
    std::string text(list);
    for (char& c : text)
        if (c == ',')
            c = ' ';
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p) {
            // Not a number: skip the token.
            while (*p && *p != ' ')
                ++p;
            while (*p == ' ')
                ++p;
            continue;
        }
        if (v > 0 && errno != ERANGE) {
            o.selected[static_cast<std::size_t>((v - 1) % MAX_TRACKS)] = true;
            o.any_selected = true;
        }
        p = end;
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
}

options parse(int argc, char* argv[])
{
    options o;
    o.multichannel = argv[1][0] == 'm';
    switch (argv[2][0]) {
    case 'P': o.print_info = true; break;
    case 's': o.kind = output_kind::dsf; break;
    case 't': o.kind = output_kind::dsdiff; o.number_names = true; break;
    case 'e': o.kind = output_kind::edit_master; o.export_cue = true; break;
    case 'r': o.kind = output_kind::raw; break;
    default: o.kind = output_kind::dsdiff; break;
    }
    o.decode_dst = argv[3][0] == 'c';
    o.input = argv[4];
    if (argc >= 6)
        o.output_folder = argv[5];
    if (argc >= 7)
        select_tracks(argv[6], o);
    if (argc >= 8) {
        o.album_name = argv[7];
        o.album_name.resize(std::min(o.album_name.size(), ALBUM_NAME_LIMIT));
    }
    return o;
}

// A message line on standard output in the orientation it already has.
void out_line(const std::string& text)
{
    if (std::fwide(stdout, 0) > 0)
        std::fwprintf(stdout, L"%s", text.c_str());
    else
        std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

int chosen_area(const disc_handle& handle, bool multichannel)
{
    if (multichannel)
        return handle.multichannel_area >= 0 ? handle.multichannel_area : handle.two_channel_area;
    return handle.two_channel_area >= 0 ? handle.two_channel_area : handle.multichannel_area;
}

} // namespace

struct isodsd_driver::run_context {
    isodsd_progress_callback progress = nullptr;
    isodsd_message_callback message = nullptr;
    void* userdata = nullptr;
    std::atomic<bool> stop{false};
    input_stop reader_stop;          // ends a stalled exchange with a sector server
    output_queue* queue = nullptr;   // guarded by the instance's runs_mutex_
    // Written and read on the processing thread only.
    std::uint32_t current_track = 0;
    std::uint32_t track_count = 0;
};

namespace {

using run_context = isodsd_driver::run_context;

void track_hook(const char*, int current, int count, void* userdata)
{
    auto* run = static_cast<run_context*>(userdata);
    run->current_track = static_cast<std::uint32_t>(current);
    run->track_count = static_cast<std::uint32_t>(count);
}

std::uint32_t mib(std::uint32_t sectors)
{
    return static_cast<std::uint32_t>(static_cast<float>(sectors * 2048.0 / 1048576.0));
}

void progress_hook(std::uint32_t total, std::uint32_t total_done, std::uint32_t item, std::uint32_t item_done,
                   void* userdata)
{
    auto* run = static_cast<run_context*>(userdata);
    if (!run->progress)
        return;
    std::uint32_t current = run->current_track;
    std::uint32_t count = run->track_count;
    std::uint32_t item_mib_done = mib(item_done);
    std::uint32_t item_mib = mib(item);
    std::uint32_t item_percent = item ? static_cast<std::uint32_t>(std::uint64_t{item_done} * 100 / item) : 0;
    std::uint32_t total_percent = total ? static_cast<std::uint32_t>(std::uint64_t{total_done} * 100 / total) : 0;
    run->progress(&current, &item_mib_done, &item_percent, &count, &item_mib, &total_percent, run->userdata);
}

// DST frame errors are not shown one by one: each file's count is (damage_hook).
int frame_hook(int, const char*, void*)
{
    return 0;
}

void damage_hook(const std::string& message, void* userdata)
{
    auto* run = static_cast<run_context*>(userdata);
    if (run->message)
        run->message(message.c_str(), run->userdata);
}

// The files a run reserved in the working folder, its audio file first. When the run ends
// without having written the audio they are removed, each as long as it is still what the run
// left there, so that no sheet names a missing file and no file of another is touched.
class working_folder_outputs {
public:
    working_folder_outputs() = default;
    working_folder_outputs(const working_folder_outputs&) = delete;
    working_folder_outputs& operator=(const working_folder_outputs&) = delete;
    ~working_folder_outputs()
    {
        if (files_.empty() || (holds(files_[0].path) && !holds(files_[0])))
            return;
        for (const reserved_file& file : files_)
            if (holds(file))
                ::unlink(file.path.c_str());
    }

    // The album name as a file name free for every extension, reserved (messages on failure).
    bool reserve(std::string& album, std::initializer_list<std::string_view> extensions)
    {
        clean_file_name(album);
        if (album.empty())
            album = "Unknown Album";
        files_ = reserve_file_names(album, extensions);
        if (files_.empty()) {
            const int error = errno;
            std::fprintf(stderr, "Cannot create %s: %s\n", build_path({}, {}, album, *extensions.begin()).c_str(),
                         std::strerror(error));
            return false;
        }
        sweep_stale_temporaries(AT_FDCWD);
        return true;
    }

    // The run wrote path anew in place of its reservation.
    void rewritten(const std::string& path)
    {
        struct stat st {};
        for (reserved_file& file : files_)
            if (file.path == path && ::lstat(path.c_str(), &st) == 0) {
                file.device = st.st_dev;
                file.inode = st.st_ino;
            }
    }

private:
    static bool holds(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    static bool holds(const reserved_file& file)
    {
        struct stat st {};
        return ::lstat(file.path.c_str(), &st) == 0 && st.st_dev == file.device && st.st_ino == file.inode;
    }

    std::vector<reserved_file> files_;
};

// Holds the folder the jobs' files go to (opened once, as it is named now; one the run has just
// made only while it is still that folder) and gives it to the queue: every track is made and
// renamed in it, whatever is put at its name later.
bool hold_output_folder(output_queue* queue, const std::string& folder, std::unique_ptr<platform::HeldFolder>& held,
                        platform::HeldFolder::Origin origin = platform::HeldFolder::Origin::Named)
{
    held = std::make_unique<platform::HeldFolder>(folder, platform::HeldFolder::Lend::No, origin);
    if (held->fd < 0) {
        std::fprintf(stderr, "Cannot open the folder %s: %s\n", folder.empty() ? "." : folder.c_str(), std::strerror(errno));
        return false;
    }
    output_queue_set_folder(queue, held->fd);
    return true;
}

// Queues the jobs of the run; false when nothing can be extracted. incomplete: selected tracks
// are missing from the area, or the table of contents cannot place them (the others are queued).
bool queue_jobs(output_queue* queue, const disc_handle& handle, int area, const options& o, bool& incomplete,
                working_folder_outputs& outputs, std::unique_ptr<platform::HeldFolder>& folder_held)
{
    std::string album = o.album_name.empty() ? album_dir_name(handle) : o.album_name;
    if (o.kind == output_kind::raw) {
        if (const std::uint32_t partial = disc_reader_partial_sector_bytes(handle.reader); partial > 0) {
            // A copy of whole sectors would pass for the whole image.
            std::fprintf(stderr, "%s is cut: it ends %u bytes into sector %u; it is not copied.\n", o.input.c_str(), partial,
                         disc_reader_total_sectors(handle.reader));
            return false;
        }
        return outputs.reserve(album, {"iso"}) && hold_output_folder(queue, {}, folder_held)
               && output_queue_add_range(queue, 0, disc_reader_total_sectors(handle.reader),
                                         build_path({}, {}, album, "iso"), "iso") == 0;
    }

    const area_info& info = handle.area[static_cast<std::size_t>(area)];
    const bool plain = o.decode_dst || !info.toc.is_dst();
    if (o.kind == output_kind::edit_master) {
        // The edit master and its CUE sheet go to the working folder, under a name free for both.
        if (!(o.export_cue ? outputs.reserve(album, {"dff", "cue"}) : outputs.reserve(album, {"dff"}))
            || !hold_output_folder(queue, {}, folder_held))
            return false;
        const std::string audio = build_path({}, {}, album, "dff");
        std::function<bool(const std::vector<track_account>&)> sheet;
        if (o.export_cue) {
            const std::string cue = build_path({}, {}, album, "cue");
            out_line("Exporting CUE sheet [" + cue + "]\n");
            // Written once the audio is read, before its file is in place: the sheet places each
            // track where its frames are in the audio.
            sheet = [&handle, &outputs, audio, cue, area](const std::vector<track_account>& written) {
                errno = 0;
                if (cue_write(handle, audio, area, cue, &written) != 0) {
                    const int error = errno;
                    std::fprintf(stderr, "Cannot write %s%s%s\n", cue.c_str(), error ? ": " : "", error ? std::strerror(error) : "");
                    return false;
                }
                outputs.rewritten(cue);
                return true;
            };
        }
        return output_queue_add_track(queue, area, 0, audio, "dsdiff_edit_master", plain, std::move(sheet)) == 0;
    }

    const char* area_name = area == handle.two_channel_area ? "two-channel" : "multichannel";
    const int track_count = info.toc.track_count;
    if (track_count <= 0) {
        std::fprintf(stderr, "The %s area holds no track.\n", area_name);
        return false;
    }
    std::vector<int> tracks, missing;
    for (int k = 0; k < MAX_TRACKS; ++k) {
        const bool wanted = o.any_selected ? o.selected[static_cast<std::size_t>(k)] : k < track_count;
        if (wanted)
            (k < track_count ? tracks : missing).push_back(k);
    }
    if (!missing.empty()) {
        std::string numbers;
        for (int k : missing)
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(k + 1);
        std::fprintf(stderr, "%s %s not on the %s area, which holds %d track%s.\n", missing.size() > 1 ? "Tracks" : "Track",
                     (numbers + (missing.size() > 1 ? " are" : " is")).c_str(), area_name, track_count,
                     track_count > 1 ? "s" : "");
        if (tracks.empty())
            return false;
        incomplete = true;
    }

    std::string folder = o.output_folder;
    if (folder.empty()) {
        clean_dir_name(album);
        if (album.empty())
            album = "Unknown Album";
        unique_dir_name({}, album);
        folder = album;
    }
    int queued = 0;
    for (int k : tracks) {
        std::string name;
        if (o.number_names) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", k + 1);
            name = number;
        } else {
            name = track_file_name(handle, area, k, {});
        }
        const bool dsf = o.kind == output_kind::dsf;
        const std::string path = build_path(folder, {}, name, dsf ? "dsf" : "dff");
        // A track the table of contents cannot place is left out (a message says so); the others go.
        if (output_queue_add_track(queue, area, k, path, dsf ? "dsf" : "dsdiff", dsf || plain) != 0)
            incomplete = true;
        else
            ++queued;
    }
    if (queued == 0)
        return false;
    // The folders get the mode the umask leaves of 0777, as any program's new folders do.
    const bool made = make_dirs(folder, 0777) == 0;
    if (!made && errno != EEXIST) {
        std::fprintf(stderr, "Cannot create the folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return false;
    }
    using Origin = platform::HeldFolder::Origin;
    if (made)
        platform::atSwapMoment(platform::SwapMoment::Create);
    if (!hold_output_folder(queue, folder, folder_held, made ? Origin::JustMade : Origin::Named))
        return false;
    sweep_stale_temporaries(folder_held->fd);
    return true;
}

} // namespace

isodsd_driver::isodsd_driver(bool closing_line) : closing_line_(closing_line) {}

isodsd_driver::~isodsd_driver() = default;

void isodsd_driver::request_stop(run_context& run)
{
    run.stop = true;
    // The queue first: a read that the reader's stop ends is then taken for the stop it is.
    if (run.queue)
        output_queue_interrupt(run.queue);
    run.reader_stop.request();
}

void isodsd_driver::cancel()
{
    std::lock_guard lock(runs_mutex_);
    for (run_context* run : runs_)
        request_stop(*run);
}

void isodsd_driver::cancel(void* userdata)
{
    std::lock_guard lock(runs_mutex_);
    bool stopped = false;
    for (run_context* run : runs_)
        if (run->userdata == userdata) {
            request_stop(*run);
            stopped = true;
        }
    if (!stopped && std::find(pending_cancels_.begin(), pending_cancels_.end(), userdata) == pending_cancels_.end())
        pending_cancels_.push_back(userdata);
}

void isodsd_driver::forget_cancel(void* userdata)
{
    std::lock_guard lock(runs_mutex_);
    std::erase(pending_cancels_, userdata);
}

int isodsd_driver::run(int argc, char* argv[], char* info, isodsd_progress_callback progress, void* userdata,
                       isodsd_message_callback message)
{
    if (argc < 5 || !argv)
        return -1;
    for (int i = 1; i < 5; ++i)
        if (!argv[i])
            return -1;
    const options o = parse(argc, argv);

    run_context run;
    run.progress = progress;
    run.message = message;
    run.userdata = userdata;
    {
        std::lock_guard lock(runs_mutex_);
        runs_.push_back(&run);
        // A cancel that came while this run was on its way in.
        if (std::erase(pending_cancels_, userdata) > 0)
            run.stop = true;
    }
    struct unregister {
        isodsd_driver& driver;
        run_context& run;
        ~unregister()
        {
            std::lock_guard lock(driver.runs_mutex_);
            driver.runs_.erase(std::find(driver.runs_.begin(), driver.runs_.end(), &run));
        }
    } unregister_run{*this, run};

    // An extraction waits for the instance's running one; a query does not.
    std::unique_lock<std::mutex> turn;
    if (o.kind != output_kind::none)
        turn = std::unique_lock(extraction_mutex_);
    if (run.stop)
        return -1;

    disc_reader_ptr reader = disc_reader_open(o.input.c_str(), &run.reader_stop);
    if (!reader)
        return -1;
    disc_handle_ptr handle = disc_open(reader.get());
    if (!handle)
        return -1;

    if (o.print_info && info)
        disc_info_text(handle.get(), std::span<char>(info, DISC_INFO_TEXT_SIZE));
    if (o.kind == output_kind::none)
        return 0;

    const int area = chosen_area(*handle, o.multichannel);
    if (area < 0 && o.kind != output_kind::raw) {
        std::fputs("No audio area found on the disc.\n", stderr);
        return -1;
    }
    output_queue_hooks hooks;
    hooks.track = track_hook;
    hooks.progress = progress_hook;
    hooks.frame_error = frame_hook;
    hooks.damaged = damage_hook;
    hooks.userdata = &run;
    working_folder_outputs outputs;   // after the queue has ended: removed unless written
    std::unique_ptr<platform::HeldFolder> folder;   // the queue's folder, held until it is freed
    output_queue* queue = output_queue_create(handle.get(), hooks);
    int result = -1;
    bool incomplete = false;
    if (queue_jobs(queue, *handle, area, o, incomplete, outputs, folder)) {
        // A stop that came while the image opened reaches the queue before it writes anything.
        {
            std::lock_guard lock(runs_mutex_);
            run.queue = queue;
            if (run.stop)
                output_queue_interrupt(queue);
        }
        if (output_queue_start(queue) == 0) {
            output_queue_wait(queue);
            if (output_queue_succeeded(queue) && !incomplete)
                result = 0;
            if (closing_line_)
                out_line("\rWe are done.." + std::string(58, ' ') + "\n");
        }
        std::lock_guard lock(runs_mutex_);
        run.queue = nullptr;
    }
    output_queue_destroy(queue);
    return result;
}

isodsd_driver& isodsd_extract_instance()
{
    static isodsd_driver* instance = new isodsd_driver(true);   // lives until the process ends
    return *instance;
}

isodsd_driver& isodsd_mount_instance()
{
    static isodsd_driver* instance = new isodsd_driver(false);
    return *instance;
}

} // namespace sacd

int isodsd_extract_main(int argc, char* argv[], char* info, sacd::isodsd_progress_callback progress, void* userdata)
{
    return sacd::isodsd_extract_instance().run(argc, argv, info, progress, userdata);
}

int isodsd_mount_main(int argc, char* argv[], char* info, sacd::isodsd_progress_callback progress, void* userdata)
{
    return sacd::isodsd_mount_instance().run(argc, argv, info, progress, userdata);
}

void isodsd_extract_cancel()
{
    sacd::isodsd_extract_instance().cancel();
}

void isodsd_mount_cancel()
{
    sacd::isodsd_mount_instance().cancel();
}
