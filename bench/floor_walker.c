/* The least a cleaning or rebinding run can do on Linux: the walk and the file operations
 * alone, with no log, no counts and no checks beyond those that keep the result right. The
 * benchmark holds tarnmoss-cli to this floor. *
 *   floor_walker clean DIR              delete every regular file named ".#.*" below DIR
 *   floor_walker rebind DIR OLD NEW     in every CVS folder (any case) below DIR, replace Root
 *                                       by NEW when its first line, line feed included, is OLD
 *
 * No link is followed below DIR, and CVS folders are not entered when rebinding. A Root is
 * replaced as tarnmoss-cli replaces it: NEW goes to a new file ".#.Root" beside it (O_EXCL),
 * which takes the old mode made writable by its owner, and the old owner where allowed, has its
 * data flushed to the disk (fdatasync), is closed with its result checked and renamed over Root.
 * Failures go to standard error and make the exit status 1. */

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

struct job {
  bool rebind;
  const char *old;
  size_t old_length;
  const char *new_text;
  size_t new_length;
  char *first_bytes; /* old_length + 1 bytes: enough to tell whether the first line is OLD */
};

static int failures;

static void fail(const char *what, const char *name) {
  ++failures;
  fprintf(stderr, "floor_walker: %s %s: %s\n", what, name, strerror(errno));
}

static int open_folder(int at, const char *name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

static bool is_dot_or_dot_dot(const char *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/* A DT_ value for file systems that leave d_type unknown; never through a link. */
static unsigned char type_at(int folder, const char *name) {
  struct stat info;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(info.st_mode)) return DT_DIR;
  if (S_ISREG(info.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

static bool read_full(int fd, char *buffer, size_t size, size_t *got) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = read(fd, buffer + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += (size_t)n;
  }
  return true;
}

static bool write_full(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= (size_t)n;
  }
  return true;
}

/* The first line is OLD when the file starts with OLD and, for an OLD without a line end,
 * holds nothing more. */
static bool holds_old(const struct job *job, int root) {
  size_t got;
  if (!read_full(root, job->first_bytes, job->old_length + 1, &got)) return false;
  if (got < job->old_length || memcmp(job->first_bytes, job->old, job->old_length) != 0)
    return false;
  return got == job->old_length || (job->old_length > 0 && job->old[job->old_length - 1] == '\n');
}

static bool take_over_permissions(int fd, const struct stat *old) {
  if (old->st_uid != geteuid() || old->st_gid != getegid()) {
    /* Only root may give a file away; a group of one's own is still worth keeping. */
    if (fchown(fd, old->st_uid, old->st_gid) != 0 && fchown(fd, (uid_t)-1, old->st_gid) != 0) {
      /* Neither is allowed: the file stays the runner's, as any file it writes. */
    }
  }
  return fchmod(fd, (old->st_mode & 07777) | S_IWUSR) == 0;
}

static void replace_root(const struct job *job, int cvs, const struct stat *old) {
  static const char temp[] = ".#.Root";
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int file = openat(cvs, temp, flags, S_IRUSR | S_IWUSR);
  if (file < 0 && errno == EEXIST) {
    /* A leftover of a killed run. */
    unlinkat(cvs, temp, 0);
    file = openat(cvs, temp, flags, S_IRUSR | S_IWUSR);
  }
  if (file < 0) {
    fail("cannot create", temp);
    return;
  }
  const bool written = write_full(file, job->new_text, job->new_length) &&
                       take_over_permissions(file, old) && fdatasync(file) == 0;
  const bool closed = close(file) == 0;
  if (written && closed && renameat(cvs, temp, cvs, "Root") == 0) return;
  fail("cannot replace", "Root");
  unlinkat(cvs, temp, 0);
}

static void rebind_cvs_folder(const struct job *job, int parent, const char *name) {
  const int cvs = open_folder(parent, name);
  if (cvs < 0) {
    fail("cannot open", name);
    return;
  }
  /* O_NONBLOCK: a FIFO named Root must not hang the walk; it is then no regular file. */
  const int root = openat(cvs, "Root", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (root < 0) {
    if (errno != ENOENT) fail("cannot open Root in", name);
    close(cvs);
    return;
  }
  struct stat old;
  const bool matches = fstat(root, &old) == 0 && S_ISREG(old.st_mode) && holds_old(job, root);
  close(root);
  if (matches) replace_root(job, cvs, &old);
  close(cvs);
}

/* Lists with getdents64 itself: fdopendir would add an fstat and two fcntl calls per folder.
 * Takes over the descriptor and closes it. */
static void walk(int folder, const char *path, const struct job *job) {
  /* One buffer per level, as the walk goes down while a folder's listing is still in it. */
  enum { kListingSize = 32 * 1024 };
  char *listing = malloc(kListingSize);
  if (listing == NULL) {
    fail("no memory for", path);
    close(folder);
    return;
  }
  ssize_t got;
  while ((got = getdents64(folder, listing, kListingSize)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const struct dirent64 *entry = (const struct dirent64 *)(listing + at);
      at += entry->d_reclen;
      const char *name = entry->d_name;
      if (is_dot_or_dot_dot(name)) continue;
      const unsigned char type =
          entry->d_type == DT_UNKNOWN ? type_at(folder, name) : entry->d_type;
      if (type == DT_DIR) {
        if (job->rebind && strcasecmp(name, "CVS") == 0) {
          rebind_cvs_folder(job, folder, name);
          continue;
        }
        const int child = open_folder(folder, name);
        if (child < 0)
          fail("cannot open", name);
        else
          walk(child, name, job);
      } else if (type == DT_REG && !job->rebind && strncmp(name, ".#.", 3) == 0) {
        if (unlinkat(folder, name, 0) != 0) fail("cannot delete", name);
      }
    }
  }
  if (got < 0) fail("cannot list", path);
  free(listing);
  close(folder);
}

int main(int argc, char **argv) {
  struct job job = {0};
  if (argc == 3 && strcmp(argv[1], "clean") == 0) {
    job.rebind = false;
  } else if (argc == 5 && strcmp(argv[1], "rebind") == 0) {
    job.rebind = true;
    job.old = argv[3];
    job.old_length = strlen(argv[3]);
    job.new_text = argv[4];
    job.new_length = strlen(argv[4]);
    job.first_bytes = malloc(job.old_length + 1);
    if (job.first_bytes == NULL) return 1;
  } else {
    fputs("usage: floor_walker clean DIR | floor_walker rebind DIR OLD NEW\n", stderr);
    return 2;
  }
  const int top = openat(AT_FDCWD, argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0)
    fail("cannot open", argv[2]);
  else
    walk(top, argv[2], &job);
  free(job.first_bytes);
  return failures == 0 ? 0 : 1;
}
