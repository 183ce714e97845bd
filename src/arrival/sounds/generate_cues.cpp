// Writes the banner's four cues as 16-bit mono WAV files into the folder
// given as the only argument. Every cue is synthesised here from sine
// partials under a short attack and an exponential decay, so the sounds are
// our own and reproducible bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Note {
    double startSeconds;
    double frequency;
    double lengthSeconds;
    double gain;
};

std::vector<int16_t> render(const std::vector<Note> &notes, double totalSeconds)
{
    std::vector<double> mix(size_t(totalSeconds * kRate), 0.0);
    for (const Note &n : notes) {
        const size_t begin = size_t(n.startSeconds * kRate);
        const size_t length = size_t(n.lengthSeconds * kRate);
        for (size_t i = 0; i < length && begin + i < mix.size(); ++i) {
            const double t = double(i) / kRate;
            const double attack = std::min(1.0, t / 0.006);
            const double decay = std::exp(-t * 5.0 / n.lengthSeconds);
            // A bell-like tone: the fundamental with a soft octave above it.
            const double tone = std::sin(2 * kPi * n.frequency * t) + 0.25 * std::sin(4 * kPi * n.frequency * t);
            mix[begin + i] += n.gain * attack * decay * tone;
        }
    }
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        const double fade = i + 256 > mix.size() ? double(mix.size() - i) / 256.0 : 1.0;
        samples[i] = int16_t(std::lround(std::clamp(mix[i] * fade, -1.0, 1.0) * 32000.0));
    }
    return samples;
}

void put32(std::FILE *f, uint32_t v)
{
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(std::FILE *f, uint16_t v)
{
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

bool writeWav(const std::string &path, const std::vector<int16_t> &samples)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (int16_t s : samples)
        put16(f, uint16_t(s));
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    struct Cue {
        const char *name;
        std::vector<Note> notes;
        double seconds;
    };
    const Cue cues[] = {
        // A banner comes up: two rising notes.
        {"quimo_summon", {{0.0, 659.25, 0.16, 0.45}, {0.09, 987.77, 0.22, 0.40}}, 0.34},
        // The instruction was captured: one short high blip.
        {"quimo_user_done_speaking", {{0.0, 1174.66, 0.11, 0.40}}, 0.13},
        // A finished result: a quick major arpeggio.
        {"quimo_file_sorted", {{0.0, 523.25, 0.20, 0.35}, {0.07, 659.25, 0.20, 0.35}, {0.14, 783.99, 0.28, 0.35}}, 0.45},
        // A failure: two falling low notes.
        {"quimo_error_nothingfound", {{0.0, 392.00, 0.16, 0.45}, {0.12, 293.66, 0.24, 0.45}}, 0.38},
    };
    for (const Cue &cue : cues) {
        if (!writeWav(dir + "/" + cue.name + ".wav", render(cue.notes, cue.seconds))) {
            std::fprintf(stderr, "cannot write %s\n", cue.name);
            return 1;
        }
    }
    return 0;
}
