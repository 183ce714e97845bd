#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <span>

namespace quimo {

// The recording of one fallback capture: a 16 kHz mono 16-bit PCM WAVE file
// made 0600 in the private runtime folder ($XDG_RUNTIME_DIR/quimo), written
// and read back through the descriptors it was made with, and deleted when
// the object goes, whatever way the capture ends. A capture still waiting when
// the application quits never ends (its coroutine is not resumed once the
// event loop is over): every live recording is also deleted synchronously at
// exit, and those a crash left are swept at the next start.
class TempWavFile
{
public:
    static constexpr int kSampleRate = 16000;
    static constexpr char kNamePrefix[] = "quimo-stt-";

    static std::expected<std::unique_ptr<TempWavFile>, QString> create();
    ~TempWavFile();
    TempWavFile(const TempWavFile &) = delete;
    TempWavFile &operator=(const TempWavFile &) = delete;

    // Appends samples (16 kHz mono floats); a write error is reported, and
    // the capture goes on without that audio.
    bool append(std::span<const float> samples);
    // Completes the header and reads the whole file back.
    std::expected<QByteArray, QString> finishAndRead();
    // Deletes the file now (also done by the destructor); failures are ignored.
    void remove();

    QString fileName() const { return m_name; }
    QString path() const { return m_folder + QLatin1Char('/') + m_name; }

    // Deletes every recording of this process now (the exit path).
    static void removeAllLive();
    // Deletes the recordings in the runtime folder that belong to no live
    // capture of this process (left by a crash); answers how many.
    static int sweepLeftovers();

    // The 44-byte header of a PCM WAVE file of `dataBytes` bytes of audio.
    static QByteArray header(quint32 dataBytes, int sampleRate = kSampleRate, int channels = 1, int bitsPerSample = 16);

private:
    TempWavFile(int dirFd, int fd, QString folder, QString name);
    int m_dirFd = -1;
    int m_fd = -1;
    QString m_folder;
    QString m_name;
    quint64 m_dataBytes = 0;
    std::atomic<bool> m_removed{false};
};

} // namespace quimo
