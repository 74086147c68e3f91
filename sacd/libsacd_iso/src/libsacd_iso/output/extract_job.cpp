#include "output/extract_job.h"

#include "output/output_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sacd {

namespace {

constexpr std::size_t FILE_BUFFER_SIZE = 1 << 20;

std::string temp_name_for(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

} // namespace

extract_job::extract_job() = default;

extract_job::~extract_job()
{
    if (file)
        discard_file();
}

bool extract_job::create_file()
{
    std::string name = temp_name_for(path);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "Cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0644);   // what a plainly created file would get under the usual umask
    file = ::fdopen(fd, "w+b");
    if (!file) {
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    temp_path = std::move(name);
    file_buffer.resize(FILE_BUFFER_SIZE);
    std::setvbuf(file, file_buffer.data(), _IOFBF, file_buffer.size());
    return true;
}

bool extract_job::commit_file()
{
    bool ok = !io_failed && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (ok && ::rename(temp_path.c_str(), path.c_str()) == 0)
        return true;
    std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    ::unlink(temp_path.c_str());
    io_failed = true;
    return false;
}

void extract_job::discard_file()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temp_path.empty())
        ::unlink(temp_path.c_str());
}

bool extract_job::write(const void* data, std::size_t length)
{
    if (io_failed)
        return false;
    if (length > 0 && std::fwrite(data, 1, length, file) != length) {
        io_failed = true;
        return false;
    }
    bytes_written += length;
    return true;
}

bool extract_job::seek(std::uint64_t offset)
{
    if (io_failed || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        io_failed = true;
        return false;
    }
    return true;
}

std::uint64_t extract_job::tell()
{
    const long at = std::ftell(file);
    if (at < 0) {
        io_failed = true;
        return 0;
    }
    return static_cast<std::uint64_t>(at);
}

} // namespace sacd
