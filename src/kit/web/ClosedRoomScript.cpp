#include "kit/web/ClosedRoomScript.h"

namespace kit::webengine {

// It takes away what would open a road the request gate cannot see or that outlives the page:
// workers of every kind run beside the page, where a dedicated or shared worker made from a blob:
// address loads no script through the gate; a peer connection speaks to its ICE and TURN servers
// over sockets of its own, and a web transport over QUIC, neither of them a request. Each name is
// gone before the page can take a copy.
//
// A frame's first, empty document runs no script of the app's, yet it is the page's own origin,
// its window has every name, and a javascript: address given to the frame runs there. So each
// frame's window is closed too, before the page can reach it:
// - whenever the page asks a frame element for it, through the accessors of any window (a closed
//   window's own accessors close what they give, so no window offers one that does not);
// - as the frame is added to a document (the insertion's event comes before the page's next
//   line), and for what the parser adds or a shadow tree takes (no insertion event there), once
//   the page's line has run, before any task can run in the frame (a javascript: address's among
//   them): every document and every shadow root the page makes is watched.
// What it calls later, once the page's scripts have run, it took at the start, so that a page that
// replaces a built-in (Array.prototype.forEach, WeakSet.prototype.has, a window's length) cannot
// turn it off.
const char* const kClosedRoomScript = R"js(
(function () {
  var apply = Reflect.apply, own = Object.getOwnPropertyDescriptor, define = Object.defineProperty;
  var isClosed = WeakSet.prototype.has, markClosed = WeakSet.prototype.add;
  var rootOf = WeakMap.prototype.get, keepRoot = WeakMap.prototype.set;
  var Observer = MutationObserver, observe = MutationObserver.prototype.observe;
  var listen = EventTarget.prototype.addEventListener;
  var targetOf = own(Event.prototype, 'target').get;
  var addedOf = own(MutationRecord.prototype, 'addedNodes').get;
  var lengthOf = own(NodeList.prototype, 'length').get;
  var viewOf = own(Document.prototype, 'defaultView').get;
  var typeOf = own(Node.prototype, 'nodeType').get, matches = Element.prototype.matches;
  var selectIn = Object.create(null);  // by node type: an element, a document, a shadow root
  selectIn[1] = Element.prototype.querySelectorAll;
  selectIn[9] = Document.prototype.querySelectorAll;
  selectIn[11] = DocumentFragment.prototype.querySelectorAll;
  var names = ['Worker', 'SharedWorker', 'ServiceWorker', 'ServiceWorkerContainer', 'ServiceWorkerRegistration',
    'RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCIceTransport', 'RTCDtlsTransport',
    'RTCSctpTransport', 'WebTransport'];
  var frameTypes = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'];
  var frames = 'iframe, frame, object';
  var closed = new WeakSet(), shadowRoots = new WeakMap(), shadowRootsMade = 0;
  var windowGetters = [];
  for (var t = 0; t < frameTypes.length; ++t) {
    var got = own(window[frameTypes[t]].prototype, 'contentWindow');
    if (got && got.get) windowGetters[windowGetters.length] = got.get;
  }

  // The window of a frame element (null for any other node), read by the engine's own accessors.
  function windowOf(node) {
    for (var i = 0; i < windowGetters.length; ++i) {
      try {
        return apply(windowGetters[i], node, []);
      } catch (e) {}
    }
    return null;
  }
  // Closes the window of each frame at or under `node` (an element, a document or a shadow root), in
  // the shadow trees the page made too.
  function closeFramesIn(node) {
    var type;
    try {
      type = apply(typeOf, node, []);
    } catch (e) {
      return;
    }
    var select = selectIn[type];
    if (!select) return;
    if (type === 1 && apply(matches, node, [frames])) closeRoom(windowOf(node));
    var root = apply(rootOf, shadowRoots, [node]);
    if (root) closeFramesIn(root);
    var found = apply(select, node, [frames]);
    for (var i = 0, count = apply(lengthOf, found, []); i < count; ++i) closeRoom(windowOf(found[i]));
    if (!shadowRootsMade) return;
    var hosts = apply(select, node, ['*']);
    for (var j = 0, all = apply(lengthOf, hosts, []); j < all; ++j) {
      var inner = apply(rootOf, shadowRoots, [hosts[j]]);
      if (inner) closeFramesIn(inner);
    }
  }
  // What is added under `root` from now on, by the parser or into a shadow tree included.
  function watch(root) {
    var watcher = new Observer(function (records) {
      for (var i = 0; i < records.length; ++i) {
        var added = apply(addedOf, records[i], []);
        var count = apply(lengthOf, added, []);
        for (var j = 0; j < count; ++j) closeFramesIn(added[j]);
      }
    });
    apply(observe, watcher, [root, {childList: true, subtree: true}]);
  }
  // The window's accessors of a frame's window and document close what they give.
  function guardFrameAccess(w) {
    for (var t = 0; t < frameTypes.length; ++t) {
      var type = w[frameTypes[t]];
      if (!type) continue;
      guard(type.prototype, 'contentWindow', false);
      guard(type.prototype, 'contentDocument', true);
    }
  }
  function guard(prototype, name, givesDocument) {
    var accessor = own(prototype, name);
    if (!accessor || !accessor.get || !accessor.configurable) return;
    var get = accessor.get;
    define(prototype, name, {
      configurable: false, enumerable: accessor.enumerable,
      get: function () {
        var got = apply(get, this, []);
        if (got) closeRoom(givesDocument ? apply(viewOf, got, []) : got);
        return got;
      }
    });
  }
  // Each shadow root the window's elements are given is watched as a document is.
  function guardShadows(w) {
    var prototype = w.Element && w.Element.prototype;
    var attach = prototype && own(prototype, 'attachShadow');
    if (!attach || typeof attach.value !== 'function' || !attach.configurable) return;
    var made = attach.value;
    define(prototype, 'attachShadow', {
      configurable: false, writable: false, enumerable: attach.enumerable,
      value: function () {
        var root = apply(made, this, arguments);
        apply(keepRoot, shadowRoots, [this, root]);
        ++shadowRootsMade;
        watch(root);
        return root;
      }
    });
  }
  function closeRoom(w) {
    try {
      if (!w || apply(isClosed, closed, [w])) return;
      apply(markClosed, closed, [w]);
      for (var i = 0; i < names.length; ++i) delete w[names[i]];
      if (w.Navigator) delete w.Navigator.prototype.serviceWorker;
      guardFrameAccess(w);
      guardShadows(w);
      apply(listen, w, ['DOMNodeInserted', function (e) { closeFramesIn(apply(targetOf, e, [])); }, true]);
      var document = w.document;
      watch(document);
      closeFramesIn(document);
    } catch (e) {}
  }
  closeRoom(window);
})();
)js";

}  // namespace kit::webengine
