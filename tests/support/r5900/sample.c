/* A small freestanding R5900 program for the function map tests: direct
 * calls, a constructor table, a callback table in data, and addresses of
 * functions built in registers. Built with -nostdlib; nothing here runs. */

#define NOINLINE __attribute__((noinline))

typedef int (*handler_fn)(int);

volatile int sink;

NOINLINE int leaf_add(int x) { return x + 1; }
NOINLINE int leaf_mul(int x) { return x * 3; }
NOINLINE int leaf_xor(int x) { return x ^ 0x55; }
NOINLINE int leaf_shift(int x) { return x << 2; }

/* Functions with a frame: each calls others and keeps values across calls. */
NOINLINE int mid_a(int x) { int a = leaf_add(x); int b = leaf_mul(a); sink = a; return a + b; }
NOINLINE int mid_b(int x) { int a = leaf_xor(x); int b = leaf_shift(a); sink = b; return a - b; }
NOINLINE int mid_c(int x) { int a = mid_a(x); int b = mid_b(a); sink = a; return a * b; }
NOINLINE int mid_d(int x) { int a = mid_c(x); sink = a; return leaf_add(a) + a; }

/* Reached only through the callback table in data. */
NOINLINE int cb_one(int x) { return x + 11; }
NOINLINE int cb_two(int x) { return x - 7; }
NOINLINE int cb_three(int x) { int a = leaf_mul(x); sink = a; return leaf_add(a) + a; }
NOINLINE int cb_four(int x) { return x | 0x100; }

/* Reached only through the constructor table. */
NOINLINE int ctor_one(int x) { int a = leaf_xor(x); sink = a; return leaf_shift(a) + a; }
NOINLINE int ctor_two(int x) { return x & 0xff; }

/* Addresses taken in code and stored: built with lui and addiu. */
NOINLINE int taken_one(int x) { return x + 1000; }
NOINLINE int taken_two(int x) { int a = leaf_add(x); sink = a; return leaf_mul(a) + a; }

handler_fn callbacks[4] = {cb_one, cb_two, cb_three, cb_four};
handler_fn __attribute__((section(".ctor_table"), used)) ctor_table[2] = {ctor_one, ctor_two};
volatile handler_fn stored;

NOINLINE void store_callbacks(void) {
  stored = taken_one;
  sink = 1;
  stored = taken_two;
}

NOINLINE int run_table(int x) {
  for (int i = 0; i < 4; ++i) x = callbacks[i](x);
  return x;
}

/* Plain call chains. */
NOINLINE int chain_3(int x) { int a = leaf_add(x); sink = a; return mid_a(a) + a; }
NOINLINE int chain_2(int x) { int a = chain_3(x); sink = a; return mid_b(a) + a; }
NOINLINE int chain_1(int x) { int a = chain_2(x); sink = a; return mid_c(a) + a; }
NOINLINE int chain_0(int x) { int a = chain_1(x); sink = a; return mid_d(a) + a; }

NOINLINE int spin(int x) { while (x > 0) x = leaf_xor(x) - 1; return x; }
NOINLINE int tail_a(int x) { int a = spin(x); sink = a; return chain_0(a) + a; }
NOINLINE int tail_b(int x) { int a = tail_a(x); sink = a; return run_table(a) + a; }

int main(void) {
  store_callbacks();
  int x = tail_b(3);
  x += chain_0(x);
  return x;
}

void _start(void) {
  sink = main();
  for (;;) {
  }
}
