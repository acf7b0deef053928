// The device backend of kit::AudioQueue: the default input device through Qt Multimedia. The audio
// source lives on the main thread and is read there as bytes arrive; whole buffers go to the queue.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>

#include "kit/AudioBackend.h"
#include "kit/Log.h"

namespace kit {
namespace {

class DeviceBackend : public AudioQueue::Backend {
public:
    DeviceBackend(const AudioFormat& format, std::size_t bufferBytes, std::shared_ptr<AudioQueue::Sink> sink)
        : format_(format), bufferBytes_(bufferBytes), sink_(std::move(sink)) {}
    ~DeviceBackend() override { stop(); }

    Result<void> start() override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) return fail(ErrorCode::Unsupported, "no audio input device");
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(format_.sampleRate));
        format.setChannelCount(static_cast<int>(format_.channels));
        if (format_.bitsPerChannel != 16) return fail(ErrorCode::Unsupported, "only 16-bit input is recorded");
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) return fail(ErrorCode::Unsupported, "the input device cannot record this format");
        source_ = std::make_unique<QAudioSource>(device, format);
        source_->setBufferSize(static_cast<qsizetype>(bufferBytes_ * 4));
        io_ = source_->start();
        if (!io_ || source_->error() != QAudio::NoError) {
            source_.reset();
            io_ = nullptr;
            return fail(ErrorCode::Unsupported, "the input device did not start");
        }
        QObject::connect(io_, &QIODevice::readyRead, io_, [this] { read(); });
        QObject::connect(source_.get(), &QAudioSource::stateChanged, source_.get(), [this](QAudio::State state) {
            if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError && !stopping_)
                AudioQueue::Sink::lose(sink_);
        });
        return {};
    }

    void stop() override {
        if (!source_) return;
        stopping_ = true;
        read();
        if (!pending_.empty()) AudioQueue::Sink::deliver(sink_, std::move(pending_));
        pending_.clear();
        source_->stop();
        source_.reset();
        io_ = nullptr;
    }

private:
    void read() {
        if (!io_) return;
        const QByteArray bytes = io_->readAll();
        pending_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        while (pending_.size() >= bufferBytes_) {
            AudioQueue::Sink::deliver(sink_, pending_.substr(0, bufferBytes_));
            pending_.erase(0, bufferBytes_);
        }
    }

    AudioFormat format_;
    std::size_t bufferBytes_;
    std::shared_ptr<AudioQueue::Sink> sink_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
    std::string pending_;
    bool stopping_ = false;
};

}  // namespace

std::unique_ptr<AudioQueue::Backend> makeDeviceBackend(const AudioFormat& format, std::size_t bufferBytes,
                                                       std::shared_ptr<AudioQueue::Sink> sink) {
    return std::make_unique<DeviceBackend>(format, bufferBytes, std::move(sink));
}

}  // namespace kit
