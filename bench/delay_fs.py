#!/usr/bin/python3
"""A slow network share for benchmarks: mirrors SOURCE at MOUNTPOINT read-write and answers
every request after a fixed delay, on many threads, so that requests in flight overlap as on a
real share. Listings carry each entry's type, as a share's do. Runs in the foreground until
unmounted.
Usage: /usr/bin/python3 bench/delay_fs.py SOURCE MOUNTPOINT [DELAY_MS]   (DELAY_MS=1; needs
       Debian's python3-fusepy, hence Debian's Python, and fuse3: install-deps.sh --bench)
"""
import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


def entry_mode(entry):
    """The type bits of a listed entry, from the listing itself where it says."""
    if entry.is_symlink():
        return stat.S_IFLNK
    if entry.is_dir(follow_symlinks=False):
        return stat.S_IFDIR
    if entry.is_file(follow_symlinks=False):
        return stat.S_IFREG
    return stat.S_IFMT(entry.stat(follow_symlinks=False).st_mode)


class DelayFS(Operations):
    use_ns = True

    def __init__(self, source, delay):
        self.source = source
        self.delay = delay

    # Every request waits, whatever operation it is: opening and closing a folder or a file are
    # round trips on a share too. The sleep releases the interpreter to the other threads.
    def __call__(self, op, *args):
        time.sleep(self.delay)
        return super().__call__(op, *args)

    def real(self, path):
        return self.source + path

    def getattr(self, path, fh=None):
        st = os.lstat(self.real(path))
        attrs = {key: getattr(st, key) for key in (
            'st_mode', 'st_nlink', 'st_uid', 'st_gid', 'st_size', 'st_blocks', 'st_ino')}
        attrs.update(st_atime=st.st_atime_ns, st_mtime=st.st_mtime_ns, st_ctime=st.st_ctime_ns)
        return attrs

    def readdir(self, path, fh):
        with os.scandir(self.real(path)) as entries:
            return ['.', '..'] + [(e.name, {'st_mode': entry_mode(e)}, 0) for e in entries]

    def readlink(self, path):
        return os.readlink(self.real(path))

    def open(self, path, flags):
        return os.open(self.real(path), flags | os.O_NOFOLLOW)

    # Only the mode reaches here; the kernel has already refused O_EXCL on a name it found.
    def create(self, path, mode, fi=None):
        return os.open(self.real(path), os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if fh is None:
            os.truncate(self.real(path), length)
        else:
            os.ftruncate(fh, length)

    def fsync(self, path, datasync, fh):
        if datasync:
            os.fdatasync(fh)
        else:
            os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)

    def unlink(self, path):
        os.unlink(self.real(path))

    def rename(self, old, new):
        os.rename(self.real(old), self.real(new))

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode, follow_symlinks=False)

    def chown(self, path, uid, gid):
        os.chown(self.real(path), uid, gid, follow_symlinks=False)

    def utimens(self, path, times=None):
        os.utime(self.real(path), ns=times, follow_symlinks=False)

    # No extended attributes, said once: the kernel stops asking (Wine asks for its DOS
    # attributes on every entry, which a share without them would not answer at all).
    def getxattr(self, path, name, position=0):
        raise FuseOSError(errno.ENOSYS)

    def listxattr(self, path):
        raise FuseOSError(errno.ENOSYS)

    def statfs(self, path):
        sv = os.statvfs(self.real(path))
        return {key: getattr(sv, key) for key in (
            'f_bsize', 'f_frsize', 'f_blocks', 'f_bfree', 'f_bavail', 'f_files', 'f_ffree',
            'f_favail', 'f_flag', 'f_namemax')}


def main():
    source, mountpoint = os.path.realpath(sys.argv[1]), sys.argv[2]
    delay = float(sys.argv[3] if len(sys.argv) > 3 else 1) / 1000
    # Kernel caching as a share client's: names and attributes kept for a second, as its
    # attribute cache does, so that a second stat of one entry in a run is not a request;
    # nothing known not to exist; without kernel_cache every open of a file drops its pages,
    # so reads are requests. The benchmark drops the kernel's caches before each run, so no
    # run starts with what another left.
    FUSE(DelayFS(source, delay), mountpoint, foreground=True, nothreads=False,
         fsname='delay_fs', subtype='delay_fs', default_permissions=True,
         attr_timeout=1, entry_timeout=1, negative_timeout=0)


if __name__ == '__main__':
    main()
