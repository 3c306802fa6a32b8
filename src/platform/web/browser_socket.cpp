/*
 * Turns the browser's WebSocket callbacks into numbered events that wait in a queue until
 * TakeEvents. Open creates a Link and gives its address to the callbacks, which find the socket
 * through the link's owner and report by Push. A live connection ends through Release, which marks
 * the link closed, so Closed is reported once whichever side ends it; the destructor releases the
 * link without an event.
 */
#include "platform/web/browser_socket.h"

#include <emscripten/websocket.h>

namespace velmora {

namespace {

BrowserSocket::Link& LinkOf(void* userData) { return *static_cast<BrowserSocket::Link*>(userData); }

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* userData) {
  BrowserSocket::Link& link = LinkOf(userData);
  link.open = true;
  link.owner->Push({SocketEvent::Kind::Opened, link.number, {}});
  return EM_TRUE;
}

EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* event, void* userData) {
  BrowserSocket::Link& link = LinkOf(userData);
  // The service speaks text frames only; the browser hands them over with their final NUL.
  if (!event->isText) return EM_TRUE;
  uint32_t size = event->numBytes;
  // A text of four characters that arrives as 5 bytes with its NUL becomes a string of 4.
  if (size > 0 && event->data[size - 1] == '\0') --size;
  link.owner->Push({SocketEvent::Kind::Text, link.number, std::string(reinterpret_cast<const char*>(event->data), size)});
  return EM_TRUE;
}

EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* event, void* userData) {
  BrowserSocket::Link& link = LinkOf(userData);
  if (link.closed) return EM_TRUE;
  std::string why = event->reason[0] ? event->reason : "the connection was closed";
  // A close before OnOpen means the connection never came up, so this text replaces even a reason
  // the browser gave.
  if (!link.open) why = "the game service could not be reached";
  BrowserSocket* owner = link.owner;
  const long number = link.number;
  // Release comes before Push because Push runs the hook: a hook that calls Open replaces this
  // link, and must find it already closed.
  BrowserSocket::Release(link);
  owner->Push({SocketEvent::Kind::Closed, number, why});
  return EM_TRUE;
}

}  // namespace

BrowserSocket::~BrowserSocket() {
  if (link_) Release(*link_);
}

void BrowserSocket::Release(Link& link) {
  if (link.closed) return;
  link.closed = true;
  link.open = false;
  if (link.handle > 0) {
    // The handlers go with the handle, so the browser calls into this link no more.
    emscripten_websocket_close(link.handle, 1000, "");
    emscripten_websocket_delete(link.handle);
  }
  link.handle = 0;
}

long BrowserSocket::Open(const std::string& url) {
  // A connection still live ends first, with its own Closed event; the growing number tells its
  // waiting events from the new connection's.
  Close();
  auto link = std::make_unique<Link>();
  link->owner = this;
  link->number = nextNumber_++;
  const long number = link->number;
  if (!emscripten_websocket_is_supported()) {
    link_ = std::move(link);
    link_->closed = true;
    Push({SocketEvent::Kind::Closed, number, "this browser has no WebSocket"});
    return number;
  }
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T handle = emscripten_websocket_new(&attributes);
  // The link lives on the heap, so the move leaves the address given to the callbacks unchanged.
  link_ = std::move(link);
  if (handle <= 0) {
    // A malformed address or one the page may not reach: refused before anything is sent.
    link_->closed = true;
    Push({SocketEvent::Kind::Closed, number, "the browser refused the address " + url});
    return number;
  }
  link_->handle = handle;
  emscripten_websocket_set_onopen_callback(handle, link_.get(), OnOpen);
  emscripten_websocket_set_onmessage_callback(handle, link_.get(), OnMessage);
  emscripten_websocket_set_onclose_callback(handle, link_.get(), OnClose);
  return number;
}

void BrowserSocket::SendText(std::string text) {
  // Text sent before the connection opens or after it ends is dropped, not kept for later.
  if (!link_ || !link_->open || link_->closed) return;
  if (emscripten_websocket_send_utf8_text(link_->handle, text.c_str()) != EMSCRIPTEN_RESULT_SUCCESS) {
    const long number = link_->number;
    Release(*link_);
    Push({SocketEvent::Kind::Closed, number, "the browser could not send on the connection"});
  }
}

void BrowserSocket::Close() {
  if (!link_ || link_->closed) return;
  const long number = link_->number;
  Release(*link_);
  Push({SocketEvent::Kind::Closed, number, "closed by the game"});
}

std::vector<SocketEvent> BrowserSocket::TakeEvents() {
  std::vector<SocketEvent> out;
  out.swap(events_);
  return out;
}

void BrowserSocket::SetEventHook(std::function<void()> hook) { hook_ = std::move(hook); }

void BrowserSocket::Push(SocketEvent event) {
  // Queued before the hook runs, so a hook that calls TakeEvents finds the event.
  events_.push_back(std::move(event));
  if (hook_) hook_();
}

}  // namespace velmora
