/*
 * Turns float clips into WAV or Ogg Vorbis bytes and decodes such files back into clips. Both
 * writers build the complete file in memory and then hand it to writeFileAtomically, so an encoder
 * failure leaves the disk untouched. The WAV code places each byte itself to get little-endian
 * fields on any host. The Ogg writer drives libvorbis and libogg in a fixed order: headers, audio
 * blocks, end of stream, teardown. Both readers reject a file whose rate differs from kSampleRate,
 * since a Clip carries no rate of its own.
 */
#include "clip_io.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "synth_dsp.hpp"

namespace synth {

namespace {

void putU16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void putU32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

// Copies exactly four characters, without the terminator, so the tag must be at least that long.
void putTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::filesystem::path target(path);
    std::filesystem::create_directories(target.parent_path());
    // The temporary file sits beside the target, so the rename stays within one folder and need
    // not copy data.
    std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temp);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temp);
    }
    // The scope above has closed the stream by now, so its last buffered bytes are flushed before
    // the file takes its final name.
    std::filesystem::rename(temp, target);
}

// Each byte is widened to unsigned before shifting; a top byte of 0x80 or more shifted by 24 would
// not fit a signed int.
std::uint32_t getU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t getU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void writeWav(const std::string& path, const Clip& clip, std::uint64_t ditherSeed) {
    const std::uint16_t channels = static_cast<std::uint16_t>(clip.channels.size());
    const std::size_t frames = clip.frames();
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36 plus the samples. One
    // second of mono has 88200 data bytes, so 88236 goes here and the file is 88244 bytes long.
    putU32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1);  // PCM
    putU16(out, channels);
    putU32(out, kSampleRate);
    // Bytes per second, followed by bytes per frame: 176400 and 4 for stereo.
    putU32(out, kSampleRate * channels * 2);
    putU16(out, static_cast<std::uint16_t>(channels * 2));
    putU16(out, 16);
    putTag(out, "data");
    putU32(out, dataBytes);
    // Triangular dither keeps quiet tails from turning into gritty steps.
    Rng rng(ditherSeed);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            double x = clip.channels[c][i] * 32767.0;
            // Adding two random draws makes small values likelier than large ones, which gives the
            // triangular shape. Both draws happen even for a zero sample, so the sequence depends
            // only on the position in the clip.
            double dither = 0.5 * (rng.nextSigned() + rng.nextSigned());
            // Exact zeros get no dither, so digital silence stays silent in the file.
            long v = std::lround(x + (x == 0.0 ? 0.0 : dither));
            // Dither can push a sample near full scale past the 16-bit range, and the cast below
            // would then wrap it to the opposite sign.
            v = std::clamp(v, -32767L, 32767L);
            putU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
        }
    }
    writeFileAtomically(path, out);
}

void writeOgg(const std::string& path, const Clip& clip, float quality, std::uint32_t serial) {
    const int channels = static_cast<int>(clip.channels.size());
    std::vector<unsigned char> bytes;
    // A page only points at memory owned by the stream state, which later calls reuse, so its
    // header and body are copied out at once.
    auto appendPage = [&bytes](const ogg_page& page) {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, kSampleRate, quality) != 0) {
        // Only info has been set up at this point, so it is all there is to release.
        vorbis_info_clear(&info);
        throw std::runtime_error("the Vorbis encoder refused its settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "rundown-synth");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // The three header packets must come before any audio. Flushing afterwards closes their last
    // page, so that audio begins on a fresh one as Vorbis in Ogg requires.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(page);

    const std::size_t frames = clip.frames();
    constexpr std::size_t kChunk = 4096;
    std::size_t pos = 0;
    bool done = false;
    while (!done) {
        // 10000 frames are fed as 4096, 4096 and 1808, then a count of 0 tells the encoder that
        // the input has ended. An empty clip goes straight to that last step.
        std::size_t count = std::min(kChunk, frames - pos);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The encoder owns this buffer and lays it out by channel like Clip, so one memcpy per
            // channel is enough.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int c = 0; c < channels; ++c)
                std::memcpy(buffer[c], clip.channels[static_cast<std::size_t>(c)].data() + pos, count * sizeof(float));
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            pos += count;
        }
        // A chunk may complete no block or several, so everything ready is drained before more is
        // fed. Packets come from the bitrate stage, which is why vorbis_analysis gets no packet to
        // fill.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(page);
                    if (ogg_page_eos(&page) != 0) done = true;
                }
            }
        }
        // Ends the loop even if the final page has not come out yet; the flush below collects
        // whatever remains.
        if (count == 0) done = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(page);

    // Teardown runs in reverse of setup: the block depends on dsp and dsp on info, so info is
    // cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    writeFileAtomically(path, bytes);
}

Clip readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + " is not a WAV file");
    std::size_t pos = 12;
    int channels = 0;
    int bits = 0;
    Clip clip;
    bool haveData = false;
    while (pos + 8 <= data.size()) {
        std::uint32_t size = getU32(data.data() + pos + 4);
        const unsigned char* body = data.data() + pos + 8;
        // The body reads below rely on this bound.
        if (pos + 8 + size > data.size()) throw std::runtime_error(path + " has a truncated chunk");
        // The fields read here reach byte 15 of the body, so a shorter chunk is not accepted as a
        // format.
        if (std::memcmp(data.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            if (getU16(body) != 1) throw std::runtime_error(path + " is not PCM");
            channels = getU16(body + 2);
            if (getU32(body + 4) != kSampleRate) throw std::runtime_error(path + " is not 44100 Hz");
            bits = getU16(body + 14);
        } else if (std::memcmp(data.data() + pos, "data", 4) == 0) {
            // Also enforces that the format chunk comes before the samples, as channels and bits
            // are still 0 until then.
            if (channels <= 0 || bits != 16) throw std::runtime_error(path + " is not 16-bit PCM");
            // Rounds down, dropping an incomplete last frame: 10 bytes of stereo make 2 frames.
            std::size_t frames = size / (2u * static_cast<unsigned>(channels));
            clip.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
            for (std::size_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) {
                    auto v = static_cast<std::int16_t>(
                        getU16(body + 2 * (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c))));
                    // The writer scales by 32767 but this divides by 32768, so a full-scale sample
                    // reads back as 32767/32768 rather than 1.0.
                    clip.channels[static_cast<std::size_t>(c)][i] = static_cast<float>(v / 32768.0);
                }
            haveData = true;
        }
        // Chunks are padded to an even length that the size field does not count: a size of 5
        // moves pos by 14. Unrecognised chunks are skipped the same way.
        pos += 8 + size + (size & 1u);
    }
    if (!haveData) throw std::runtime_error(path + " has no sample data");
    return clip;
}

Clip readOgg(const std::string& path) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) throw std::runtime_error("cannot decode " + path);
    vorbis_info* info = ov_info(&file, -1);
    // Copied out because info belongs to the open file, while the rate is tested only after
    // ov_clear.
    int channels = info->channels;
    long rate = info->rate;
    Clip clip;
    clip.channels.assign(static_cast<std::size_t>(channels), {});
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // A call may return fewer frames than asked; only 0 means the end, and a negative value is
        // an error. The samples sit in decoder memory, so they are appended before the next call.
        long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got == 0) break;
        if (got < 0) {
            ov_clear(&file);
            throw std::runtime_error(path + " has a damaged stream");
        }
        for (int c = 0; c < channels; ++c)
            clip.channels[static_cast<std::size_t>(c)].insert(clip.channels[static_cast<std::size_t>(c)].end(), pcm[c],
                                                              pcm[c] + got);
    }
    ov_clear(&file);
    if (rate != kSampleRate) throw std::runtime_error(path + " is not 44100 Hz");
    return clip;
}

}  // namespace synth
