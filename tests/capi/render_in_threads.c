/* A host of the C interface written in C99, as a host would write one: it renders every file given at once, one
 * thread a file, then again one after another, and writes each preview as a binary PPM when the two agree. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolvex3/tolvex.h"

/* One file's rendering. The path is borrowed from argv; rgb belongs to the job until main frees
   it, and stays null if opening or sizing fails. Each thread writes only to its own job, so no
   lock is needed. */
struct job {
    const char *path;
    unsigned char *rgb;
    int width, height, status;
};

/* Both passes go through here, and each call opens its own tolvex_file, so no handle is shared
   between threads. */
static void render(struct job *j) {
    tolvex_file *file = NULL;
    j->rgb = NULL;
    j->status = tolvex_open(j->path, &file);
    if (j->status != TOLVEX_OK)
        return;
    j->status = tolvex_preview_size(file, &j->width, &j->height);
    if (j->status == TOLVEX_OK) {
        /* The casts keep the product out of int, which 40000 x 30000 x 3 would overflow. The extra
           byte keeps the request above zero, so null can only mean that memory ran out. */
        j->rgb = malloc((size_t)j->width * (size_t)j->height * 3 + 1);
        /* Rows are packed at width * 3 bytes, which lets main compare the picture and write_ppm
           write it as one block. */
        j->status = j->rgb ? tolvex_render_preview(file, NULL, j->rgb, (size_t)j->width * 3)
                           : TOLVEX_STATUS_OUT_OF_MEMORY;
    }
    tolvex_close(file);
}

static void *render_thread(void *argument) {
    render(argument);
    return NULL;
}

static int write_ppm(const char *path, const struct job *j) {
    FILE *out = fopen(path, "wb");
    size_t bytes = (size_t)j->width * (size_t)j->height * 3;
    int written = out && fprintf(out, "P6\n%d %d\n255\n", j->width, j->height) > 0 &&
                  fwrite(j->rgb, 1, bytes, out) == bytes;
    /* fclose runs even after a failed write, and its own result counts because buffered bytes may
       only reach the disk then. */
    return (out && fclose(out) == 0) && written;
}

int main(int argc, char **argv) {
    /* The program's name and the output folder are not files: three arguments in argv give n = 1. */
    int n = argc - 2, i, failed = 0;
    struct job *parallel, *sequential;
    pthread_t *threads;
    if (n < 1) {
        fprintf(stderr, "usage: render_in_threads OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    parallel = calloc((size_t)n, sizeof *parallel);
    sequential = calloc((size_t)n, sizeof *sequential);
    threads = calloc((size_t)n, sizeof *threads);
    if (!parallel || !sequential || !threads)
        return 1;
    for (i = 0; i < n; ++i) {
        parallel[i].path = sequential[i].path = argv[i + 2];
        if (pthread_create(&threads[i], NULL, render_thread, &parallel[i]) != 0)
            return 1;
    }
    /* All threads are joined before any job is read, which makes their results visible here and
       leaves the second pass running alone. */
    for (i = 0; i < n; ++i)
        pthread_join(threads[i], NULL);
    for (i = 0; i < n; ++i) {
        char name[4096];
        render(&sequential[i]);
        /* Status and size are compared first, since memcmp takes its length from the parallel job
           for both buffers. */
        if (parallel[i].status != sequential[i].status || parallel[i].width != sequential[i].width ||
            parallel[i].height != sequential[i].height ||
            (parallel[i].rgb && memcmp(parallel[i].rgb, sequential[i].rgb,
                                       (size_t)parallel[i].width * (size_t)parallel[i].height * 3) != 0)) {
            fprintf(stderr, "%s: rendered differently in a thread of its own\n", argv[i + 2]);
            failed = 1;
        } else if (parallel[i].status != TOLVEX_OK) {
            fprintf(stderr, "%s: %s\n", argv[i + 2], tolvex_message(parallel[i].status));
            failed = 1;
        } else {
            /* Named by position, from 0.ppm, so inputs with the same file name in different
               folders do not overwrite each other. */
            snprintf(name, sizeof name, "%s/%d.ppm", argv[1], i);
            if (!write_ppm(name, &parallel[i]))
                failed = 1;
        }
        free(parallel[i].rgb);
        free(sequential[i].rgb);
    }
    free(parallel);
    free(sequential);
    free(threads);
    return failed;
}
