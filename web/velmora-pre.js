// Runs inside the game's module before its main(): the game service's address, the
// saved-data folder on the browser's own storage, copies of it after every set, the back
// gesture and sharing through the browser. (SDL itself wakes the sound on the first tap, as
// browsers require.)

(function () {
  var SAVED = '/saved';

  // Where the game service is: "?service=ws://HOST:PORT/" on the page's address (several
  // instances with commas between them: "?service=wss://a/,wss://b/"), else the setting the
  // game carries (its service.ini).
  var service = null;
  try {
    service = new URLSearchParams(window.location.search).get('service');
  } catch (e) { /* an address without a query */ }
  if (service) Module.arguments = (Module.arguments || []).concat(['--service', service]);

  // The saved data lives in $XDG_DATA_HOME/velmora, here on IndexedDB. The game starts once
  // the stored files are back in the page's memory.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    ENV.XDG_DATA_HOME = SAVED;
    FS.mkdir(SAVED);
    FS.mount(IDBFS, {}, SAVED);
    Module.addRunDependency('velmora-saved-data');
    FS.syncfs(true, function (err) {
      if (err) console.warn('velmora: the saved data could not be read from the browser storage:', err);
      Module.removeRunDependency('velmora-saved-data');
    });
  });

  // One copy at a time; a request during a copy runs one more afterwards, so the last set
  // always reaches the storage.
  var copying = false, again = false;
  Module.velmoraPersisted = 0;  // copies finished, for whoever waits on them
  function copyOut() {
    copying = true;
    again = false;
    FS.syncfs(false, function (err) {
      copying = false;
      if (err) console.warn('velmora: the saved data could not be written to the browser storage:', err);
      else Module.velmoraPersisted++;
      if (again) copyOut();
    });
  }
  Module.velmoraPersist = function () {
    if (copying) again = true;
    else copyOut();
  };

  // The browser's back gesture pops a history entry the page keeps on top; the game gets its
  // back key and the entry goes back, so the player never leaves the game by accident.
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function () {
    if (!window.history || !history.pushState) return;
    history.pushState({ velmora: 1 }, '');
    window.addEventListener('popstate', function () {
      Module._velmora_back();
      history.pushState({ velmora: 1 }, '');
    });
  });

  // A text to share goes to the share sheet where the browser has one, else to the clipboard.
  Module.velmoraShare = function (text) {
    if (navigator.share) {
      navigator.share({ text: text }).catch(function () { copy(text); });
      return;
    }
    copy(text);
  };
  function copy(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch(function () { copyByHand(text); });
    } else {
      copyByHand(text);
    }
  }
  function copyByHand(text) {
    var area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    try { document.execCommand('copy'); } catch (e) { /* nothing more to try */ }
    document.body.removeChild(area);
  }
})();
