/* Reference for the zlib benchmark: zlib's own one-call compress() and
   uncompress() on the bytes of a file, timed the way the script side is
   (processor time, as os.clock reports it), best of a few repetitions.

     bench_zlib_ref FILE [COMPRESS_REPS [UNCOMPRESS_REPS]]

   Prints "BENCH <key> <value>" lines. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

static double cpu_now(void) { return (double)clock() / CLOCKS_PER_SEC; }

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [COMPRESS_REPS [UNCOMPRESS_REPS]]\n", argv[0]);
        return 2;
    }
    int creps = argc > 2 ? atoi(argv[2]) : 3;
    int ureps = argc > 3 ? atoi(argv[3]) : 5;
    if (creps < 1) creps = 1;
    if (ureps < 1) ureps = 1;

    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *src = malloc(n ? n : 1);
    if (!src || fread(src, 1, n, f) != (size_t)n) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    fclose(f);

    /* Blocks of the sizes the script side makes, zero-filled as its buffers are. */
    uLong bound = compressBound(n);
    unsigned char *comp = calloc(bound, 1);
    unsigned char *back = calloc(n ? n : 1, 1);
    if (!comp || !back) return 1;

    double best_c = 1e30, best_u = 1e30;
    uLongf clen = 0;
    for (int r = 0; r < creps; r++) {
        uLongf out = bound;
        double t0 = cpu_now();
        int st = compress(comp, &out, src, n);
        double t1 = cpu_now();
        if (st != Z_OK) {
            fprintf(stderr, "compress: %d\n", st);
            return 1;
        }
        clen = out;
        if (t1 - t0 < best_c) best_c = t1 - t0;
    }
    for (int r = 0; r < ureps; r++) {
        uLongf out = n;
        double t0 = cpu_now();
        int st = uncompress(back, &out, comp, clen);
        double t1 = cpu_now();
        if (st != Z_OK || out != (uLongf)n) {
            fprintf(stderr, "uncompress: %d\n", st);
            return 1;
        }
        if (t1 - t0 < best_u) best_u = t1 - t0;
    }
    if (memcmp(back, src, n) != 0) {
        fprintf(stderr, "round trip differs\n");
        return 1;
    }

    printf("BENCH zlib_size %ld\n", n);
    printf("BENCH zlib_csize %lu\n", (unsigned long)clen);
    printf("BENCH zlib_compress_s %.6f\n", best_c);
    printf("BENCH zlib_uncompress_s %.6f\n", best_u);
    printf("BENCH zlib_version %s\n", zlibVersion());
    free(src);
    free(comp);
    free(back);
    return 0;
}
