/* The real-game test program: it sums 1 to 100 (the bound comes from memory,
 * so the sum is computed when the game runs), prints "osprey game: sum=5050"
 * through guest_puts and ends through guest_exit. The stubs list binds
 * guest_puts to the runtime's puts and guest_exit to its exit, so the
 * recompiler replaces their bodies with calls to the runtime. Built with
 * -nostdlib. */

#define NOINLINE __attribute__((noinline))

volatile int sink;
volatile int bound = 100;
static char line[64];

/* Replaced by the runtime's puts. */
NOINLINE int guest_puts(const char* text) {
  int n = 0;
  while (text[n] != 0) sink = text[n++];
  return n;
}

/* Replaced by the runtime's exit. */
NOINLINE void guest_exit(int code) {
  sink = code;
  for (;;) {
  }
}

NOINLINE int sum_to(int n) {
  int total = 0;
  for (int i = 1; i <= n; ++i) total += i;
  return total;
}

NOINLINE char* put_text(char* out, const char* text) {
  while (*text != 0) *out++ = *text++;
  return out;
}

NOINLINE char* put_decimal(char* out, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

int main(void) {
  char* end = put_decimal(put_text(line, "osprey game: sum="), sum_to(bound));
  *end = 0;
  guest_puts(line);
  guest_exit(0);
  return 0;
}

void _start(void) {
  sink = main();
  for (;;) {
  }
}
