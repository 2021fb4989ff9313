#include "core/vx_file_stream.h"

#include "core/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr size_t maxTransfer = INT32_MAX;

// Takes over an open descriptor (or none) as the stream.
int adopt(int fd, vx_ptr<vx_stream>& out)
{
    if (fd < 0)
        return VX_FAILED;
    auto* stream = new (std::nothrow) vx_streamImpl(fd);
    if (!stream)
    {
        ::close(fd);
        return VX_FAILED;
    }
    out.reset(stream);
    return VX_OK;
}
} // namespace

vx_streamImpl::~vx_streamImpl()
{
    if (handle >= 0)
        ::close(handle);
}

// A plain read may stop early on a signal; keep going until the request is met or the file ends,
// so that a short count always means the end of the file.
int32_t vx_streamImpl::read(std::span<uint8_t> dst)
{
    const size_t want = std::min(dst.size(), maxTransfer);
    size_t done = 0;
    while (done < want)
    {
        const ssize_t n = ::read(handle, dst.data() + done, want - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t vx_streamImpl::write(std::span<const uint8_t> src)
{
    const size_t want = std::min(src.size(), maxTransfer);
    size_t done = 0;
    while (done < want)
    {
        const ssize_t n = ::write(handle, src.data() + done, want - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
}

int vx_streamImpl::seek(int64_t offset, int origin)
{
    return ::lseek64(handle, offset, origin) < 0 ? -1 : 0;
}

int64_t vx_streamImpl::tell()
{
    return ::lseek64(handle, 0, SEEK_CUR);
}

bool vx_streamImpl::atEnd()
{
    struct stat64 info;
    if (::fstat64(handle, &info) != 0)
        return false;
    const int64_t here = tell();
    return here >= 0 && here >= info.st_size;
}

// EINVAL: the descriptor is something (a pipe, a terminal) that has nothing to commit.
int vx_streamImpl::flush()
{
    if (handle < 0)
        return VX_FAILED;
    if (::fsync(handle) != 0 && errno != EINVAL)
        return VX_FAILED;
    return VX_OK;
}

// A failed close can mean written data never reached the disk: say so. The descriptor is gone
// either way (Linux releases it even on EINTR).
int vx_streamImpl::close()
{
    if (handle < 0)
        return VX_OK;
    const int rc = ::close(std::exchange(handle, -1));
    return rc != 0 && errno != EINTR ? VX_FAILED : VX_OK;
}

// Copying into itself would read back what it just wrote and never reach the end.
int vx_streamImpl::copyTo(vx_stream* target)
{
    if (!target || target == this)
        return VX_FAILED;
    const int64_t here = tell();
    if (here < 0 || seek(0, VX_SEEK_SET) != 0)
        return VX_FAILED;
    uint8_t block[4096];
    int result = VX_OK;
    for (;;)
    {
        const int32_t n = read(block);
        if (n < 0)
        {
            result = VX_FAILED;
            break;
        }
        if (n == 0)
            break;
        if (target->write(std::span<const uint8_t>(block, static_cast<size_t>(n))) != n)
        {
            result = VX_FAILED;
            break;
        }
    }
    if (seek(here, VX_SEEK_SET) != 0)
        result = VX_FAILED;
    return result;
}

int vx_openFileStream(const char* path, vx_ptr<vx_stream>& out)
{
    out = nullptr;
    if (!path)
        return VX_FAILED;
    std::string reason;
    return adopt(openRegularFile(path, reason), out);
}

int vx_createFileStream(const char* path, vx_ptr<vx_stream>& out)
{
    out = nullptr;
    if (!path)
        return VX_FAILED;
    int fd;
    do
        fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return adopt(fd, out);
}
