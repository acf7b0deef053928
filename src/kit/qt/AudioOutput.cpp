// The device speaker of kit::AudioOutputQueue: the default output device through Qt Multimedia.
// The paced thread hands each buffer over as it begins; the sink and its device live on the main
// thread, so the bytes are written there.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include "kit/AudioOutputBackend.h"
#include "kit/EventLoop.h"

namespace kit {
namespace {

struct DeviceSink {
    std::unique_ptr<QAudioSink> sink;
    QIODevice* io = nullptr;
};

class DeviceSpeaker : public AudioSpeaker {
public:
    DeviceSpeaker(const QAudioDevice& device, const QAudioFormat& format) : sink_(std::make_shared<DeviceSink>()) {
        runOnMain([sink = sink_, device, format] {
            sink->sink = std::make_unique<QAudioSink>(device, format);
            sink->io = sink->sink->start();
        });
    }
    ~DeviceSpeaker() override {
        runOnMain([sink = sink_] {
            if (sink->sink) sink->sink->stop();
            sink->sink.reset();
            sink->io = nullptr;
        });
    }

    void starting(const std::string& pcm) override {
        runOnMain([sink = sink_, pcm] {
            if (sink->io) sink->io->write(pcm.data(), static_cast<qint64>(pcm.size()));
        });
    }

private:
    std::shared_ptr<DeviceSink> sink_;
};

}  // namespace

Result<std::unique_ptr<AudioSpeaker>> makeDeviceSpeaker(int sampleRate) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return fail(ErrorCode::Unsupported, "no audio output device");
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return fail(ErrorCode::Unsupported, "the output device cannot play this format");
    return std::make_unique<DeviceSpeaker>(device, format);
}

}  // namespace kit
