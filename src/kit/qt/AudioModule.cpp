// The audio device module (liblumora_audio.so): the default input and output devices and short sound
// effects through Qt Multimedia, loaded by the kit the first time a device is used (AudioModule.h).
// Links Qt only. Sources, sinks and sound effects live on the main thread.

#include "kit/modules/AudioModule.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>

#include <map>
#include <utility>

namespace kit::audiomodule {
namespace {

// Implements the kit's audio interfaces over Qt. One process-wide devices object, returned by the
// exported entry point, opens inputs and outputs on the current default device and keeps a player
// for each sound effect. An input or output is handed out only once its start() has succeeded, so
// its other methods can count on a running device. Recorded bytes gather in the input until a
// whole buffer can be delivered, while played bytes go straight to the sink's device. Samples are
// 16-bit integers throughout, and playback is mono.
QAudioFormat mono16(int sampleRate, int channels = 1) {
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

// The audio source is read on the main thread as bytes arrive; whole buffers go on.
class DeviceInput final : public Input {
 public:
  DeviceInput(std::size_t bufferBytes, std::function<void(std::string)> deliver, std::function<void()> lost)
      : bufferBytes_(bufferBytes), deliver_(std::move(deliver)), lost_(std::move(lost)) {}
  ~DeviceInput() override { stop(); }

  Result<void> start(const QAudioDevice& device, const QAudioFormat& format) {
    source_ = std::make_unique<QAudioSource>(device, format);
    // Asks for room for four buffers, so that a late read on the main thread need not lose sound:
    // 4096-byte buffers ask for 16384 bytes. It must come before start(), as a running source does
    // not take a new size.
    source_->setBufferSize(static_cast<qsizetype>(bufferBytes_ * 4));
    io_ = source_->start();
    if (!io_ || source_->error() != QAudio::NoError) {
      // With the source gone, the stop() run by the destructor returns at once.
      source_.reset();
      io_ = nullptr;
      return fail(ErrorCode::Unsupported, "the input device did not start");
    }
    QObject::connect(io_, &QIODevice::readyRead, io_, [this] { read(); });
    // Connected after the start check, so a failed start is reported by the returned error and not
    // through lost_ as well.
    QObject::connect(source_.get(), &QAudioSource::stateChanged, source_.get(), [this](QAudio::State state) {
      if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError && !stopping_) lost_();
    });
    return {};
  }

  void stop() override {
    if (!source_) return;
    // Set before the source stops, so that the state change this causes is not taken for a lost
    // device.
    stopping_ = true;
    // Takes what the device still holds while io_ is valid; the remainder, shorter than a buffer,
    // then goes out as the last delivery.
    read();
    if (!pending_.empty()) deliver_(std::move(pending_));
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
    // One read may complete several buffers or none: with bufferBytes_ 4096 and 10000 bytes
    // pending, two buffers go out and 1808 bytes wait for the next read. The loop relies on
    // bufferBytes_ being above zero, or it would not end.
    while (pending_.size() >= bufferBytes_) {
      deliver_(pending_.substr(0, bufferBytes_));
      pending_.erase(0, bufferBytes_);
    }
  }

  std::size_t bufferBytes_;
  std::function<void(std::string)> deliver_;
  std::function<void()> lost_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* io_ = nullptr;
  std::string pending_;
  bool stopping_ = false;
};

class DeviceOutput final : public Output {
 public:
  ~DeviceOutput() override {
    if (sink_) sink_->stop();
  }

  Result<void> start(const QAudioDevice& device, const QAudioFormat& format) {
    sink_ = std::make_unique<QAudioSink>(device, format);
    io_ = sink_->start();
    if (!io_ || sink_->error() != QAudio::NoError) {
      sink_.reset();
      io_ = nullptr;
      return fail(ErrorCode::Unsupported, "the output device did not start");
    }
    return {};
  }

  // Needs a start() that succeeded, since io_ is null before it.
  void write(const std::string& pcm) override { io_->write(pcm.data(), static_cast<qint64>(pcm.size())); }

 private:
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;
};

class QtDevices final : public Devices {
 public:
  Result<std::unique_ptr<Input>> openInput(int sampleRate, int channels, std::size_t bufferBytes,
                                           std::function<void(std::string)> deliver,
                                           std::function<void()> lost) override {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return fail(ErrorCode::Unsupported, "no audio input device");
    const QAudioFormat format = mono16(sampleRate, channels);
    if (!device.isFormatSupported(format))
      return fail(ErrorCode::Unsupported, "the input device cannot record this format");
    auto input = std::make_unique<DeviceInput>(bufferBytes, std::move(deliver), std::move(lost));
    if (auto started = input->start(device, format); !started) return std::unexpected(started.error());
    return input;
  }

  // Checks the default device without opening it, so an openOutput() that follows can still fail
  // if the device has changed.
  Result<void> canPlay(int sampleRate) override {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return fail(ErrorCode::Unsupported, "no audio output device");
    if (!device.isFormatSupported(mono16(sampleRate)))
      return fail(ErrorCode::Unsupported, "the output device cannot play this format");
    return {};
  }

  Result<std::unique_ptr<Output>> openOutput(int sampleRate) override {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return fail(ErrorCode::Unsupported, "no audio output device");
    auto output = std::make_unique<DeviceOutput>();
    if (auto started = output->start(device, mono16(sampleRate)); !started) return std::unexpected(started.error());
    return output;
  }

  void playSound(unsigned id, const std::string& path) override {
    // The first call for an id creates its player and fixes its file; later calls replay that file
    // and ignore the path until the id is disposed of.
    auto& player = players_[id];
    if (!player) {
      player = std::make_unique<QSoundEffect>();
      player->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    player->play();
  }

  // An unknown id is ignored.
  void disposeSound(unsigned id) override { players_.erase(id); }

 private:
  std::map<unsigned, std::unique_ptr<QSoundEffect>> players_;
};

}  // namespace
}  // namespace kit::audiomodule

// C linkage keeps the name unmangled and default visibility exports it, so the symbol can be
// looked up by its plain name.
extern "C" __attribute__((visibility("default"))) kit::audiomodule::Devices* lumora_audio_v1() {
  // Never deleted: players must not die after Qt.
  static auto* devices = new kit::audiomodule::QtDevices();
  return devices;
}
