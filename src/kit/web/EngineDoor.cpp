#include "kit/web/EngineDoor.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#include <algorithm>
#include <list>
#include <map>
#include <optional>
#include <utility>

namespace kit::webengine {

void Reach::set(std::vector<std::string> origins, std::vector<std::string> returnAddresses, bool anywhere) {
  std::lock_guard lock(mutex_);
  origins_ = std::move(origins);
  returnAddresses_ = std::move(returnAddresses);
  anywhere_ = anywhere;
}

bool Reach::admitsRequest(const std::string& origin, const std::string& path) const {
  std::lock_guard lock(mutex_);
  return anywhere_ || std::find(origins_.begin(), origins_.end(), origin) != origins_.end() ||
         std::find(returnAddresses_.begin(), returnAddresses_.end(), origin + path) != returnAddresses_.end();
}

bool Reach::admitsTunnel(const std::string& host, int port) const {
  std::lock_guard lock(mutex_);
  if (anywhere_) return true;
  const std::string hostPort = "://" + host + ":" + std::to_string(port);
  auto named = [&](const std::string& address) {
    const std::size_t at = address.find(hostPort);
    const std::size_t end = at == std::string::npos ? at : at + hostPort.size();
    return at != std::string::npos && address.find("://") == at && (end == address.size() || address[end] == '/');
  };
  return std::any_of(origins_.begin(), origins_.end(), named) ||
         std::any_of(returnAddresses_.begin(), returnAddresses_.end(), named);
}

std::string Reach::page() const {
  std::lock_guard lock(mutex_);
  return origins_.empty() ? std::string("a page with no origin yet") : "the page of " + origins_.front();
}

namespace {

// The most a request's head may hold: the engine's are a few kilobytes.
constexpr qsizetype kMaxHead = 64 * 1024;

// Whether `bytes` begin a STUN message (a TURN server's protocol over TCP): its first two bits clear
// and the magic cookie at its fifth byte. Unknown (nullopt) until eight bytes have come.
std::optional<bool> startsAsStun(const QByteArray& bytes) {
  if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes[0]) & 0xC0) != 0) return false;
  if (bytes.size() < 8) return std::nullopt;
  return bytes.mid(4, 4) == QByteArray::fromHex("2112a442");
}

// A header line's name, lowered ("proxy-authorization"), or empty for a line that is none.
QByteArray headerName(const QByteArray& line) {
  const qsizetype colon = line.indexOf(':');
  return colon <= 0 ? QByteArray() : line.left(colon).trimmed().toLower();
}

bool isHopByHop(const QByteArray& name) {
  return name == "proxy-authorization" || name == "proxy-connection" || name == "connection" || name == "keep-alive";
}

}  // namespace

struct EngineDoor::Impl {
  Log log;
  DoorBounds bounds;
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const Reach>> pages;
  QThread thread;
  // On the door's thread alone: the connections open, those still waiting for their request's head
  // (oldest first), and each page's, by its credentials.
  std::size_t open = 0;
  std::list<QObject*> waiting;
  std::map<std::string, std::size_t> perPage;
  bool full = false;  // told once the bound in all was reached, until connections are let in again

  std::shared_ptr<const Reach> reachOf(const std::string& secret) {
    std::lock_guard lock(mutex);
    auto it = pages.find(secret);
    return it == pages.end() ? nullptr : it->second;
  }
  void tell(LogLevel level, const std::string& text) {
    if (log) log(level, text);
  }
};

namespace {

// One connection of the engine's, on the door's thread: its request read, then either refused,
// tunnelled (CONNECT) or sent on (a plain request, one per connection: the door says so both ways,
// so that the engine's next request, perhaps to another origin, comes on a connection of its own).
class Passage final : public QObject {
 public:
  Passage(QTcpSocket* engine, EngineDoor::Impl& door) : engine_(engine), door_(door) {
    engine_->setParent(this);
    ++door_.open;
    waitingAt_ = door_.waiting.insert(door_.waiting.end(), this);
    headTimer_.setSingleShot(true);
    QObject::connect(&headTimer_, &QTimer::timeout, this, [this] { refuse("408 Request Timeout"); });
    headTimer_.start(door_.bounds.headTime);
    QObject::connect(engine_, &QTcpSocket::readyRead, this, [this] { fromEngine(); });
    QObject::connect(engine_, &QTcpSocket::disconnected, this, [this] { engineGone(); });
  }

  ~Passage() override {
    stopWaiting();
    --door_.open;
    if (secret_.empty()) return;
    if (auto it = door_.perPage.find(secret_); it != door_.perPage.end() && --it->second == 0) door_.perPage.erase(it);
  }

  // The oldest connection still waiting for its head makes way for a new one.
  void makeWay() { close(); }

 private:
  enum class Stage { Head, Connecting, FirstBytes, Through, Closing };

  void fromEngine() {
    held_ += engine_->readAll();
    switch (stage_) {
      case Stage::Head:
        readHead();
        break;
      case Stage::FirstBytes:
        checkFirstBytes();
        break;
      case Stage::Through:
        far_->write(std::exchange(held_, {}));
        if (static_cast<std::size_t>(far_->bytesToWrite()) > door_.bounds.held) closeOverHeld();
        break;
      default:  // held until the far side is reached
        if (static_cast<std::size_t>(held_.size()) > door_.bounds.held) closeOverHeld();
        break;
    }
  }

  // No longer waiting for a request's head: it came, or the connection ends.
  void stopWaiting() {
    if (waitingAt_ == door_.waiting.end()) return;
    door_.waiting.erase(waitingAt_);
    waitingAt_ = door_.waiting.end();
    headTimer_.stop();
  }

  void closeOverHeld() {
    door_.tell(LogLevel::Warning,
               "web page: the engine's door closed a connection holding more than its bound (" + page() + ")");
    close();
  }

  std::string page() const { return reach_ ? reach_->page() : std::string("a page not yet known"); }

  void readHead() {
    const qsizetype end = held_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (held_.size() > kMaxHead) refuse("431 Request Header Fields Too Large");
      return;
    }
    stopWaiting();
    const QByteArray head = held_.left(end);
    held_.remove(0, end + 4);
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) line = line.trimmed();
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    if (requestLine.size() != 3) return refuse("400 Bad Request");
    const QByteArray method = requestLine[0], target = requestLine[1], version = requestLine[2];

    std::shared_ptr<const Reach> reach;
    std::string secret;
    QByteArray forwarded = method + ' ';
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray name = headerName(lines[i]);
      if (name == "proxy-authorization") {
        const QByteArray value = lines[i].mid(lines[i].indexOf(':') + 1).trimmed();
        if (value.startsWith("Basic ")) {
          const QByteArray pair = QByteArray::fromBase64(value.mid(6));
          secret = pair.mid(pair.indexOf(':') + 1).toStdString();
          reach = door_.reachOf(secret);
        }
      }
    }
    // The engine presents a page's credentials once asked for them (and from then on unasked).
    if (!reach)
      return refuse("407 Proxy Authentication Required",
                    "Proxy-Authenticate: Basic realm=\"" + QByteArray(EngineDoor::kRealm) + "\"\r\n");
    reach_ = reach;
    std::size_t& pagesOpen = door_.perPage[secret];
    if (pagesOpen >= door_.bounds.perPage) {
      if (pagesOpen == 0) door_.perPage.erase(secret);
      door_.tell(LogLevel::Warning,
                 "web page: the engine's door refused a connection past the page's bound (" + page() + ")");
      return refuse("503 Service Unavailable");
    }
    ++pagesOpen;
    secret_ = secret;

    if (method == "CONNECT") {
      const QUrl hostPort(QStringLiteral("tunnel://") + QString::fromLatin1(target));
      host_ = hostPort.host();
      port_ = hostPort.port();
      if (host_.isEmpty() || port_ <= 0) return refuse("400 Bad Request");
      tunnel_ = true;
      if (!reach->admitsTunnel(host_.toStdString(), port_)) return refuseLeaving();
      // Its far side is looked up and reached once its first bytes show what it speaks.
      engine_->write("HTTP/1.1 200 Connection Established\r\n\r\n");
      stage_ = Stage::FirstBytes;
      if (!held_.isEmpty()) checkFirstBytes();
      return;
    } else {
      const QUrl address(QString::fromLatin1(target));
      if (address.scheme() != QLatin1String("http") || address.host().isEmpty()) return refuse("400 Bad Request");
      host_ = address.host();
      port_ = address.port(80);
      const std::string origin = "http://" + host_.toStdString() + ":" + std::to_string(port_);
      const QString path = address.path(QUrl::FullyEncoded);
      if (!reach->admitsRequest(origin, path.isEmpty() ? std::string("/") : path.toStdString())) return refuseLeaving();
      // The request as its server reads it: its path, and none of what was the door's.
      forwarded += address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
      if (address.path().isEmpty()) forwarded += '/';
      forwarded += ' ' + version + "\r\n";
      for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty() && !isHopByHop(headerName(lines[i]))) forwarded += lines[i] + "\r\n";
      forwarded += "Connection: close\r\n\r\n";
      held_.prepend(forwarded);
    }
    reachFarSide();
  }

  void reachFarSide() {
    stage_ = Stage::Connecting;
    far_ = new QTcpSocket(this);
    QObject::connect(far_, &QTcpSocket::connected, this, [this] {
      stage_ = Stage::Through;
      far_->write(std::exchange(held_, {}));
    });
    QObject::connect(far_, &QTcpSocket::readyRead, this, [this] { fromFarSide(); });
    QObject::connect(far_, &QTcpSocket::disconnected, this, [this] { farGone(); });
    QObject::connect(far_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
      if (error == QAbstractSocket::RemoteHostClosedError) return;  // told as disconnected
      if (stage_ == Stage::Connecting) return unreachable();
      farGone();
    });
    far_->connectToHost(host_, static_cast<quint16>(port_));
  }

  // A tunnel's first bytes are the engine's (the far side of every protocol it tunnels waits for
  // them): one that speaks to a TURN server goes no further, wherever it is, and its host is not even
  // looked up (a page may name its relay after what the user typed).
  void checkFirstBytes() {
    const std::optional<bool> stun = startsAsStun(held_);
    if (!stun) return;
    if (*stun) {
      door_.tell(LogLevel::Info, "web page: the engine's door refused a peer connection's relay (" + page() + ")");
      return close();
    }
    reachFarSide();
  }

  void fromFarSide() {
    QByteArray bytes = far_->readAll();
    if (!tunnel_ && !answerHeadSent_) {
      // The answer's head says the connection closes after it, so the engine sends nothing more on it.
      answerHead_ += bytes;
      const qsizetype end = answerHead_.indexOf("\r\n\r\n");
      if (end < 0) {
        if (answerHead_.size() > kMaxHead) close();
        return;
      }
      QByteArray head;
      for (const QByteArray& line : answerHead_.left(end).split('\n'))
        if (!isHopByHop(headerName(line.trimmed()))) head += line.trimmed() + "\r\n";
      head += "Connection: close\r\nProxy-Connection: close\r\n\r\n";
      bytes = head + answerHead_.mid(end + 4);
      answerHead_.clear();
      answerHeadSent_ = true;
    }
    engine_->write(bytes);
    if (static_cast<std::size_t>(engine_->bytesToWrite()) > door_.bounds.held) closeOverHeld();
  }

  // The far side cannot be reached: for the engine as if its own connection had failed (a network
  // failure the page's owner tells as such, never an answer of a server's): the connection is reset,
  // a plain request's unanswered, a tunnel's before the far side said anything.
  void unreachable() {
    stage_ = Stage::Closing;
    const linger resetOnClose{1, 0};
    ::setsockopt(static_cast<int>(engine_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &resetOnClose,
                 sizeof resetOnClose);
    engine_->abort();
    deleteLater();
  }

  void refuseLeaving() {
    door_.tell(LogLevel::Info, "web page: the engine's door refused a connection to another origin (" + page() + ")");
    refuse("403 Forbidden");
  }

  void refuse(const QByteArray& status, const QByteArray& headers = {}) {
    if (stage_ == Stage::Closing) return;
    engine_->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    close();
  }

  void farGone() {
    if (stage_ == Stage::Closing) return;
    if (far_->bytesAvailable() > 0) fromFarSide();
    close();
  }

  void engineGone() {
    stopWaiting();
    stage_ = Stage::Closing;
    if (far_) far_->abort();
    deleteLater();
  }

  // What was written goes before the close (disconnectFromHost waits for it).
  void close() {
    stopWaiting();
    stage_ = Stage::Closing;
    if (far_) far_->abort();
    if (engine_->state() == QAbstractSocket::UnconnectedState) {
      deleteLater();
      return;
    }
    engine_->disconnectFromHost();
  }

  QTcpSocket* engine_;
  QTcpSocket* far_ = nullptr;
  EngineDoor::Impl& door_;
  Stage stage_ = Stage::Head;
  QByteArray held_;
  QByteArray answerHead_;
  bool answerHeadSent_ = false;
  bool tunnel_ = false;
  QString host_;
  int port_ = 0;
  std::shared_ptr<const Reach> reach_;
  std::string secret_;  // the page's credentials, once it holds one of the page's connections
  std::list<QObject*>::iterator waitingAt_;
  QTimer headTimer_;
};

}  // namespace

EngineDoor::EngineDoor(Log log, DoorBounds bounds) : impl_(std::make_unique<Impl>()) {
  impl_->log = std::move(log);
  impl_->bounds = bounds;
  impl_->thread.setObjectName(QStringLiteral("engine door"));
  // Listening is made here, then handed to the door's thread with what it serves.
  auto* server = new QTcpServer();
  if (!server->listen(QHostAddress::LocalHost, 0)) {
    impl_->tell(LogLevel::Error, "web pages: the engine's door has no port: " + server->errorString().toStdString());
    delete server;
    return;
  }
  port_ = server->serverPort();
  Impl* door = impl_.get();
  QObject::connect(server, &QTcpServer::newConnection, server, [server, door] {
    while (QTcpSocket* engine = server->nextPendingConnection()) {
      if (door->open >= door->bounds.connections) {
        if (!std::exchange(door->full, true))
          door->tell(LogLevel::Warning, "web pages: the engine's door is full: new connections are closed");
        engine->abort();
        delete engine;
        continue;
      }
      door->full = false;
      if (door->waiting.size() >= door->bounds.waitingHeads) static_cast<Passage*>(door->waiting.front())->makeWay();
      new Passage(engine, *door);
    }
  });
  QObject::connect(&impl_->thread, &QThread::finished, server, &QObject::deleteLater);
  server->moveToThread(&impl_->thread);
  impl_->thread.start();
}

EngineDoor::~EngineDoor() {
  impl_->thread.quit();
  impl_->thread.wait();
}

void EngineDoor::admit(const std::string& secret, std::shared_ptr<const Reach> reach) {
  std::lock_guard lock(impl_->mutex);
  impl_->pages[secret] = std::move(reach);
}

void EngineDoor::forget(const std::string& secret) {
  std::lock_guard lock(impl_->mutex);
  impl_->pages.erase(secret);
}

}  // namespace kit::webengine
