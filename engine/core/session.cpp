// The session's open and close: a fresh engine for every file, identification, the embedded preview copied
// out and the working geometry settled. Every failure leaves the session closed.
#include "engine/core/session.h"

#include <climits>
#include <new>

#include "engine/core/memory.h"

namespace tolvex {

void session::engine_deleter::operator()(c_tolvex_core* engine) const {
    engine->~c_tolvex_core();
    guarded_free(engine);
}

session::engine_ptr session::make_engine() {
    void* memory = guarded_malloc(1, sizeof(c_tolvex_core));
    return engine_ptr(memory ? new (memory) c_tolvex_core : nullptr);
}

session::session(session_options options) : options_(options), pool_(std::make_unique<thread_pool>(options.threads)) {
    if (options.reuse_buffers)
        keep_spare_blocks(true);
}

void session::set_threads(unsigned threads) {
    if (threads == options_.threads)
        return;
    options_.threads = threads;
    pool_ = std::make_unique<thread_pool>(threads);
    if (engine_)
        engine_->pool = pool_.get();
}

// The host is done with this session: the blocks its files' buffers left for the next file go back too.
session::~session() {
    close();
    // The host is done with this session: a block its files left for the next file goes back too.
    if (options_.reuse_buffers)
        keep_spare_blocks(false);
}

void session::set_reuse_buffers(bool reuse) {
    options_.reuse_buffers = reuse;
    keep_spare_blocks(reuse);
}

namespace {

status_cause cause_of(io::open_failure why) {
    switch (why) {
    case io::open_failure::no_such_file:
        return status_cause::no_such_file;
    case io::open_failure::is_directory:
        return status_cause::is_directory;
    case io::open_failure::permission_denied:
        return status_cause::permission_denied;
    case io::open_failure::not_regular_file:
        return status_cause::not_regular_file;
    case io::open_failure::unreadable:
        return status_cause::unreadable;
    case io::open_failure::none:
        break;
    }
    return status_cause::none;
}

} // namespace

status session::open_file(const std::string& utf8_path) {
    close();
    engine_ = make_engine();
    if (!engine_)
        return status_code::out_of_memory;
    engine_->pool = pool_.get();
    io::open_failure why = io::open_failure::none;
    try {
        engine_->file = io::input_stream::open_file(utf8_path, &why);
    } catch (...) {
        close();
        return status_code::out_of_memory;
    }
    if (!engine_->file) {
        close();
        return {status_code::open_file, cause_of(why)};
    }
    return identify();
}

status session::open_memory(const void* bytes, size_t size) {
    close();
    engine_ = make_engine();
    if (!engine_)
        return status_code::out_of_memory;
    engine_->pool = pool_.get();
    try {
        if (bytes || size == 0)
            engine_->file = io::input_stream::over_bytes(static_cast<const uint8_t*>(bytes), size);
    } catch (...) {
        close();
        return status_code::out_of_memory;
    }
    return identify();
}

void session::open_identified(engine_ptr engine) {
    close();
    engine_ = std::move(engine);
    if (!engine_)
        return;
    engine_->pool = pool_.get();
    extract_thumbnail();
    settle_geometry();
}

void session::open_prepared(engine_ptr engine, owned_buffer<working_pixel[]> backup, size_t backup_bytes,
                            const open_summary& summary) {
    close();
    engine_ = std::move(engine);
    if (engine_)
        engine_->pool = pool_.get();
    backup_ = std::move(backup);
    backup_bytes_ = backup_ ? backup_bytes : 0;
    summary_ = summary;
    decode_tried_ = true;
}

status session::identify() {
    if (!engine_->file) {
        close();
        return status_code::open_file;
    }
    // Identification may fail in any way (memory, or a parser giving up): all of it means the same to a host.
    status outcome;
    try {
        engine_->identify_file();
        if (engine_->make[0] == 0)
            outcome = {status_code::unsupported_format, engine_->refusal_cause()};
        else if (engine_->raw_image_count == 0)
            outcome = {status_code::cannot_decode, engine_->refusal_cause()};
    } catch (...) {
        outcome = status_code::internal_exception;
    }
    if (!outcome.ok()) {
        engine_ptr identified = std::move(engine_);
        close();
        if (options_.keep_failed_engine) {
            identified->pool = nullptr;
            failed_engine_ = std::move(identified);
        }
        return outcome;
    }
    try {
        extract_thumbnail();
    } catch (...) {
        // A preview that cannot be copied is one the file does not offer; the open goes on without it.
    }
    settle_geometry();
    return {};
}

void session::settle_geometry() {
    c_tolvex_core& e = *engine_;
    // The YCbCr decoder works on 2x2 blocks and fills the whole last block.
    if (e.raw_decoder == decoder_id::decode_kodak_ycbcr) {
        e.height += e.height & 1;
        e.width += e.width & 1;
    }
    e.half_size_shift = e.cfa_pattern != 0 ? 1 : 0;
    const int s = e.half_size_shift;
    e.image_height = static_cast<uint16_t>((e.height + s) >> s);
    e.image_width = static_cast<uint16_t>((e.width + s) >> s);
    // Wide arithmetic: a parser may store any 32-bit angle, and the sum must not overflow.
    switch ((int64_t{e.orientation} + 3600) % 360) {
    case 90:
        e.orientation = 6;
        break;
    case 180:
        e.orientation = 3;
        break;
    case 270:
        e.orientation = 5;
        break;
    default:
        break;
    }
}

void session::extract_thumbnail() {
    c_tolvex_core& e = *engine_;
    const int64_t position = e.file ? e.tell_file() : 0;
    thumbnail_bytes_.reset();
    thumbnail_size_ = 0;
    thumbnail_kind_ = thumbnail_kind::none;
    thumbnail_present_ = 1;
    auto extractor = c_tolvex_core::extractor_routine_of(e.thumbnail_extractor);
    if (e.thumbnail_offset != 0 && e.thumbnail_decoder == decoder_id::none && e.file && extractor &&
        e.seek_file(e.thumbnail_offset) == 0) {
        owned_buffer<uint8_t[]> bytes;
        uint32_t length = 0;
        e.begin_data_measure();
        const int result = (e.*extractor)(bytes, length);
        // Hosts keep the size in a signed 32-bit field: a longer thumbnail is one they cannot be handed.
        if (result >= 0 && length <= INT32_MAX && bytes) {
            thumbnail_size_ = length;
            thumbnail_bytes_ = std::move(bytes);
            thumbnail_kind_ = result == 2 ? thumbnail_kind::ppm : thumbnail_kind::jpeg;
            thumbnail_present_ = e.data_present();
        }
    }
    if (e.file)
        e.seek_file(position);
}

void session::close() {
    if (engine_) {
        engine_->release_resources();
        engine_.reset();
    }
    failed_engine_.reset();
    backup_.reset();
    backup_bytes_ = 0;
    summary_ = {};
    decode_tried_ = false;
    decode_status_ = {};
    data_present_ = 1;
    thumbnail_bytes_.reset();
    thumbnail_size_ = 0;
    thumbnail_kind_ = thumbnail_kind::none;
    thumbnail_present_ = 1;
}

file_description session::describe() const {
    if (!engine_)
        return {};
    try {
        file_description d = describe_engine(*engine_);
        if (decoded()) {
            // Previews work in the engine's size fields, at the working image's size; the open kept the visible one.
            d.width = summary_.width;
            d.height = summary_.height;
        }
        const uint16_t diagonal = decoded() ? summary_.fuji_diagonal_width : engine_->fuji_diagonal_width;
        engine_->expected_preview_size(diagonal, d.preview_width, d.preview_height);
        d.data_present = data_present_;
        return d;
    } catch (...) {
        // Only the texts allocate; without memory for them there is nothing to describe.
        return {};
    }
}

stored_thumbnail session::thumbnail() const {
    return {thumbnail_bytes_.get(), thumbnail_size_, thumbnail_kind_, thumbnail_present_};
}

const std::vector<ifd_record>& session::ifd_records() const {
    static const std::vector<ifd_record> none;
    return engine_ ? engine_->ifd_records : none;
}

} // namespace tolvex
