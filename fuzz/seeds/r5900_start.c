/* The seed boot executable: a little code and data for the R5900. */
static int table[16] = {1, 2, 3, 5, 8, 13, 21, 34};
static int zeros[64];

void _start(void) {
  volatile int sum = 0;
  for (int i = 0; i < 16; ++i) sum += table[i] + zeros[i];
  for (;;) {
  }
}
