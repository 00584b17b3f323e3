/* Tolvex3's C interface: open camera raw files, read what identification found, render their upright previews
 * and read their embedded thumbnails, from any language that calls C and without the component runtime. */
#ifndef TOLVEX3_TOLVEX_H
#define TOLVEX3_TOLVEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TOLVEX_API __attribute__((visibility("default")))
#else
#define TOLVEX_API
#endif

/* Every call returns a status: 0 for success, otherwise a failure whose low byte is its class. Higher bits,
 * when set, name the cause more precisely; tolvex_message gives the fixed text of either. */
enum tolvex_status {
    TOLVEX_OK = 0,
    TOLVEX_STATUS_UNEXPECTED = 1,         /* "Unexpected error" */
    TOLVEX_STATUS_OPEN_FILE = 2,          /* the file cannot be opened or read */
    TOLVEX_STATUS_INTERNAL = 3,           /* identification gave up on the file */
    TOLVEX_STATUS_UNSUPPORTED_FORMAT = 4, /* not a format this library knows */
    TOLVEX_STATUS_CANNOT_DECODE = 5,      /* recognised, but its samples cannot be decoded */
    TOLVEX_STATUS_NO_THUMBNAIL = 6,       /* the file has no embedded preview */
    TOLVEX_STATUS_UNSUPPORTED_THUMB = 7,  /* the embedded preview is of a kind this library cannot read */
    TOLVEX_STATUS_MEMORY_OPERATION = 10,  /* a stage of the decoding ran out of memory */
    TOLVEX_STATUS_FILE_NOT_OPENED = 11,   /* nothing to render: the file was not decoded */
    TOLVEX_STATUS_LOAD_THUMBNAIL = 12,    /* the embedded preview cannot be had */
    TOLVEX_STATUS_DECODE_THUMBNAIL = 13,  /* the embedded preview cannot be decoded */
    TOLVEX_STATUS_MEMORY_MANIPULATION = 14,
    TOLVEX_STATUS_OUT_OF_MEMORY = 15,
    TOLVEX_STATUS_UNEXPECTED_FAILURE = 16, /* a value the computation cannot use (a zero multiplier) */
    TOLVEX_STATUS_INVALID_ARGUMENT = 17,   /* a null pointer, a stride too small, a size out of range */
    TOLVEX_STATUS_SETTINGS_REFUSED = 18    /* the settings document was refused */
};

/* The class of a status: one of the values above. */
#define TOLVEX_STATUS_CLASS(status) ((status)&0xFF)
/* Its cause, 0 when nothing more is known: one of the values below. */
#define TOLVEX_STATUS_CAUSE(status) (((status) >> 8) & 0xFF)

/* Why, where the class does not say it; tolvex_message gives the whole text. */
enum tolvex_cause {
    TOLVEX_CAUSE_NONE = 0,
    TOLVEX_CAUSE_NO_SUCH_FILE = 1, /* the operating system's reasons a file cannot be opened */
    TOLVEX_CAUSE_IS_DIRECTORY = 2,
    TOLVEX_CAUSE_PERMISSION_DENIED = 3,
    TOLVEX_CAUSE_NOT_REGULAR_FILE = 4,
    TOLVEX_CAUSE_UNREADABLE = 5,
    TOLVEX_CAUSE_NOT_RAW_JPEG = 16, /* a picture, but not camera raw data */
    TOLVEX_CAUSE_NOT_RAW_PNG = 17,
    TOLVEX_CAUSE_NOT_RAW_HEIF = 18,
    TOLVEX_CAUSE_NOT_RAW_TIFF = 19,
    TOLVEX_CAUSE_NOT_RAW_CONVERTED = 20,
    TOLVEX_CAUSE_CANON_CR3 = 32, /* raw formats recognised but not decoded */
    TOLVEX_CAUSE_GOPRO_GPR = 33,
    TOLVEX_CAUSE_RED_R3D = 34,
    TOLVEX_CAUSE_KODAK_JPEG_RAW = 35,
    TOLVEX_CAUSE_LOSSY_DNG = 36,
    TOLVEX_CAUSE_JPEG_COMPRESSED_RAW = 37,
    TOLVEX_CAUSE_UNSUPPORTED_CODING = 38,
    TOLVEX_CAUSE_EMPTY_FRAME = 48,   /* a frame without width or height */
    TOLVEX_CAUSE_DATA_MISSING = 49,  /* the image data starts at or past the end of the file */
    TOLVEX_CAUSE_FILE_TOO_SHORT = 50 /* far too short for the frame it describes */
};

/* Kinds of embedded preview. */
enum tolvex_thumbnail_kind { TOLVEX_THUMBNAIL_NONE = 0, TOLVEX_THUMBNAIL_JPEG = 1, TOLVEX_THUMBNAIL_PPM = 2 };

typedef struct tolvex_file tolvex_file;

/* What identification found. Texts are NUL-terminated UTF-8; a value the file does not hold is 0 or empty. */
typedef struct tolvex_description {
    char make[64];
    char model[64];
    char format[32];                   /* the container, as people name it: "DNG", "CR2", "NEF", ... */
    char coding[48];                   /* how the samples are stored: "lossless JPEG", "uncompressed 16-bit", ... */
    int raw_width, raw_height;         /* the stored frame, in photosites */
    int width, height;                 /* the visible image, in photosites, before any turn */
    int preview_width, preview_height; /* the upright preview; see tolvex_preview_size */
    int orientation;       /* flip code: 0 as stored, 3 half turn, 5 quarter turn anticlockwise, 6 clockwise */
    int colors;            /* colour channels of the sensor: 1, 3 or 4 */
    char color_letters[8]; /* the channels' colours, "RGBG" */
    int has_color_matrix;  /* 1 when the file's camera has colour data, so colours are calibrated */
    int64_t timestamp;     /* seconds since 1970-01-01, as the camera's clock read; 0 unknown */
    double iso;
    double shutter;                        /* seconds */
    double aperture;                       /* f-number */
    double focal_length;                   /* millimetres */
    int thumbnail_kind;                    /* enum tolvex_thumbnail_kind */
    int thumbnail_width, thumbnail_height; /* as stored, 0 when unknown */
    size_t thumbnail_size;                 /* bytes */
    double data_present; /* share of the raw data the file holds: 1 complete, less when cut short; known once decoded */
    double thumbnail_present; /* the same of the embedded preview: from its stored bytes, and from its picture
                                 once tolvex_decode_thumbnail decoded it */
} tolvex_description;

/* Options of an open. Zero-initialised options are the defaults. A file's threads start when it is first decoded
 * and end with tolvex_close: a host that works on many files at once gives each a share of the processors (1
 * when there are at least as many files as processors), and a process that forks while a file's threads run
 * does not use that file in the child. */
typedef struct tolvex_options {
    int threads; /* threads one file's work may use: 0 every processor, 1 the calling thread only */
} tolvex_options;

/* Opens and identifies a file; the samples are decoded when a picture is first asked for. On success *file
 * receives the file, which tolvex_close releases; on failure *file is NULL. Different files may be used in
 * different threads at the same time; one file, from one thread at a time. */
TOLVEX_API int tolvex_open(const char* path, tolvex_file** file);
/* The same over bytes in memory, which must stay valid and unchanged until tolvex_close. */
TOLVEX_API int tolvex_open_memory(const void* bytes, size_t size, tolvex_file** file);
/* Either, with options (NULL for the defaults); exactly one of path and bytes is given. */
TOLVEX_API int tolvex_open_with(const char* path, const void* bytes, size_t size, const tolvex_options* options,
                                tolvex_file** file);

TOLVEX_API int tolvex_describe(const tolvex_file* file, tolvex_description* out);

/* The same as one JSON object, its keys named as common metadata tools name them: "SourceFile" first
 * (source_file as given; NULL leaves it out), then FileType and Compression (format and coding), Make and
 * Model (as identification names them: the maker's usual name, and the model without it),
 * ImageWidth and ImageHeight (the visible image), SensorWidth and SensorHeight (the stored frame),
 * PreviewWidth and PreviewHeight (the upright preview), Orientation (EXIF, 1 ... 8), DateTimeOriginal
 * ("YYYY:MM:DD HH:MM:SS"), ISO, ExposureTime (seconds), FNumber, FocalLength (millimetres), ColorComponents,
 * CFAColors ("RGBG"), HasColorData (true when the camera's colour data calibrates the colours), and for an
 * embedded preview ThumbnailType ("JPEG" or "PPM"), ThumbnailWidth and ThumbnailHeight (when known) and
 * ThumbnailLength (bytes). Values the file does not hold are left out; bytes of texts that are not UTF-8
 * become U+FFFD. *json receives the NUL-terminated text, released with tolvex_free. */
TOLVEX_API int tolvex_describe_json(const tolvex_file* file, const char* source_file, char** json);
/* The object of a file that could not be opened: "SourceFile" (as above) and "Error", tolvex_message(status).
 * Never an object shaped like a description. */
TOLVEX_API int tolvex_failure_json(const char* source_file, int status, char** json);

/* Without decoding anything: the status decoding would meet before it reads a sample (no photosites, image data
 * missing, a frame the file cannot hold), else TOLVEX_OK; once the file has been decoded, that decode's status.
 * Whether data is cut short only decoding tells. */
TOLVEX_API int tolvex_check(const tolvex_file* file);

/* The upright preview's size. Decodes the file first when it has not been decoded. */
TOLVEX_API int tolvex_preview_size(tolvex_file* file, int* width, int* height);
/* Renders the upright preview as 8-bit RGB into rgb: tolvex_preview_size's height rows of width x 3 bytes,
 * stride bytes apart. settings_xml NULL renders with the file's defaults; otherwise a settings document as
 * 'tolvex settings' writes it, applied over them. */
TOLVEX_API int tolvex_render_preview(tolvex_file* file, const char* settings_xml, unsigned char* rgb, size_t stride);

/* The decoder's samples, before any other stage, as 'tolvex dump --stage raw' (or '--stage image') writes
 * them but in the host's byte order: for a file with a colour-filter array its stored frame, *height rows of
 * *width samples, *channels 1; otherwise the decoder's full-colour image, *height rows of *width pixels of
 * *channels 4 samples. The file's source is read and decoded again for them, so its previews are neither
 * needed nor disturbed. *samples, packed, is released with tolvex_free. */
TOLVEX_API int tolvex_raw_samples(const tolvex_file* file, uint16_t** samples, int* width, int* height, int* channels);

/* The embedded preview as stored (JPEG or binary PPM bytes), valid until tolvex_close. */
TOLVEX_API int tolvex_thumbnail(tolvex_file* file, const unsigned char** bytes, size_t* size, int* kind);
/* The embedded preview decoded, turned upright and scaled (area averaging) so that its longest side is at most
 * max_side (0: as stored); JPEG previews are decoded at the smallest scale that still covers max_side. *rgb
 * receives *height rows of *width x 3 bytes, packed, to be released with tolvex_free. */
TOLVEX_API int tolvex_decode_thumbnail(tolvex_file* file, int max_side, unsigned char** rgb, int* width, int* height);

/* Scales 8-bit RGB down by area averaging so that the longest side becomes max_side; a picture already within
 * max_side is copied as it is (never enlarged). rgb holds height rows of width x 3 bytes, stride bytes apart;
 * *out receives *out_height rows of *out_width x 3 bytes, packed, to be released with tolvex_free. */
TOLVEX_API int tolvex_downscale(const unsigned char* rgb, int width, int height, size_t stride, int max_side,
                                unsigned char** out, int* out_width, int* out_height);

/* The TIFF directories the parsers entered, in the order they were entered: tag, base offset, offset. */
typedef struct tolvex_ifd {
    uint16_t tag;
    uint32_t base;
    uint32_t offset;
} tolvex_ifd;
/* *records points to *count records valid until tolvex_close. */
TOLVEX_API int tolvex_ifds(const tolvex_file* file, const tolvex_ifd** records, size_t* count);

/* The file-name extensions of the camera files this library reads, lower case and without the dot, for hosts
 * that pick camera files out of folders as 'tolvex preview -r' does (names that ordinary pictures use too, such
 * as jpg and tif, are not among them). *extensions receives *count NUL-terminated texts that stay valid. */
TOLVEX_API int tolvex_camera_file_extensions(const char* const** extensions, size_t* count);

/* The fixed text of a status ("Unsupported file format"); never NULL. */
TOLVEX_API const char* tolvex_message(int status);
TOLVEX_API void tolvex_free(void* p);
TOLVEX_API void tolvex_close(tolvex_file* file);

#ifdef __cplusplus
}
#endif

#endif
