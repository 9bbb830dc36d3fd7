/* Plays the interface for the link benchmark: every "4" read from standard input (the master side
 * of a pseudo-terminal) is answered on standard output with one position frame, 16 hexadecimal
 * digits and a carriage return, written in one piece. Ends when the terminal goes away. */
#include <errno.h>
#include <unistd.h>

static int writeAll(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t done = write(STDOUT_FILENO, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return -1;
        bytes += done;
        length -= (size_t)done;
    }
    return 0;
}

int main(void) {
    static const char frame[] = "0123456789ABCDEF\r";
    char input[256];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, input, sizeof input);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        for (ssize_t i = 0; i < got; ++i)
            if (input[i] == '4' && writeAll(frame, sizeof frame - 1) != 0) return 0;
    }
}
