/* The whole-road test program: a few functions that call each other, one of
 * them under a C++ template's mangled name (its demangled name holds commas,
 * as Ghidra exports it), and one call to a function that the runtime
 * provides: guest_print is bound to the runtime's puts stub by the game
 * record, so the recompiler replaces its body with a call to the stub.
 * Built with -nostdlib; the test only recompiles it. */

#define NOINLINE __attribute__((noinline))

volatile int sink;

NOINLINE int guest_print(const char* text) {
  int n = 0;
  while (text[n] != 0) sink = text[n++];
  return n;
}

NOINLINE int scale(int x) { return x * 3 + 1; }

/* int top<int, int>(int, int) */
NOINLINE int top(int a, int b) __asm__("_Z3topIiiEiT_T0_");
NOINLINE int top(int a, int b) {
  int s = scale(a);
  sink = s;
  return s + scale(b);
}

NOINLINE int sum_to(int n) {
  int total = 0;
  for (int i = 1; i <= n; ++i) total += top(i, n - i);
  return total;
}

int main(void) {
  int n = sum_to(4);
  n += guest_print("osprey road");
  return n;
}

void _start(void) {
  sink = main();
  for (;;) {
  }
}
