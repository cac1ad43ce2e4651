/* Starts a program on a pseudo-terminal with as little in between as the system allows, so that
 * the time from the fork to the program's first screen is the program's own.
 *
 *   launch SLAVE_FD DIR PROGRAM [ARG...]
 *
 * The caller opens the pseudo-terminal, sets its size and passes its slave side as SLAVE_FD.
 * The launcher takes CLOCK_MONOTONIC, forks, and prints "PID SECONDS" (the child's process id
 * and the clock at the fork) on standard output; the child makes the slave its controlling
 * terminal and its standard input, output and error, changes to DIR and execs PROGRAM with the
 * launcher's environment. The launcher then waits for the child and ends as it did. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Makes the slave the child's terminal and execs the program; never returns. */
static void run_child(int slave, const char* dir, char** argv) {
  setsid();
  if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
  if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) _exit(126);
  if (slave > 2) close(slave);
  if (chdir(dir) != 0) _exit(126);
  execvp(argv[0], argv);
  _exit(127);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fputs("usage: launch SLAVE_FD DIR PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const int slave = atoi(argv[1]);
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) {
    perror("launch: fork");
    return 2;
  }
  if (pid == 0) run_child(slave, argv[2], argv + 3);
  close(slave);
  printf("%ld %ld.%09ld\n", (long)pid, (long)start.tv_sec, start.tv_nsec);
  fflush(stdout);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
