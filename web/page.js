// The page around the game's module: WebGL 2 check, the module's files (their bytes shown on the loading screen,
// checked before the module runs), the page's own notices, the History API's back entry, the page's visibility,
// sound's start on the first touch, the device's safe-area insets, the module's log, the offline cache's worker, the
// rooms' connections and room code input, and window.ludo for tests and benchmarks.
'use strict';

(function () {
  // index.html chose the language before its loading screen showed.
  const chinese = document.documentElement.lang === 'zh';
  const $ = (id) => document.getElementById(id);

  // window.ludo.ready turns true once the module runs its first scene; driver(line) answers with JSON text.
  // firstFrame: performance.now() at the end of the first frame drawn (also the mark "ludo-first-frame");
  // frameWork: the module's milliseconds in each of the latest real-time frames; gameTime: the game's clock;
  // exitView: the quit question waits for its answer; geometry: the insets and the canvas's place last read.
  const ludo = {
    ready: false, failed: null, log: [], firstFrame: null, frameWork: [], frames: 0, gameTime: 0, exitView: false,
  };
  window.ludo = ludo;

  // The page's own notices say what the player can do; what failed (a file, an HTTP status) goes to the console
  // and to ludo.failed. An installed app has no reload button: each notice offers one.
  const notices = chinese ? {
    webgl: '此浏览器无法显示游戏画面（它不支持 WebGL 2）。请换用较新的浏览器，或在浏览器设置中打开硬件加速，然后重试。',
    offline: '无法下载游戏：没有连上网络。请检查网络连接，然后重试。',
    download: '游戏没有完整下载。请稍后重试。',
    start: '游戏无法启动。请重试；如果仍然不行，请换用其他浏览器。',
    lost: '游戏画面中断了。游戏已保存，重试即可继续。',
    retry: '重试',
  } : {
    webgl: 'This browser cannot draw the game (it has no WebGL 2). Try a newer browser, or turn on hardware '
           + 'acceleration in its settings, then try again.',
    offline: 'The game could not be downloaded: there is no connection. Check the connection, then try again.',
    download: 'The game did not download completely. Try again in a moment.',
    start: 'The game could not start. Try again; if that does not help, try another browser.',
    lost: 'The game\'s picture was lost. Your game is saved: try again to go on.',
    retry: 'Try again',
  };
  const message = $('message');
  $('message-button').textContent = notices.retry;
  $('message-button').addEventListener('click', () => window.location.reload());

  function showMessage(kind) {
    $('message-text').textContent = notices[kind];
    $('loading').classList.add('stopped');
    message.hidden = false;
    // Enter answers it; no focus ring on a screen that a finger will touch.
    $('message-button').focus({ focusVisible: false });
  }

  // The first failure is the cause; what fails after it follows from it.
  function fail(kind, detail) {
    if (ludo.failed !== null) return;
    ludo.failed = detail;
    console.error('web: ' + detail);
    showMessage(kind);
  }

  const probe = document.createElement('canvas').getContext('webgl2');
  if (!probe) {
    fail('webgl', 'no WebGL 2: this browser (or its settings) offers none');
    return;
  }

  // The module's entry points (web/main.cpp), once it runs.
  let call = null;

  // --- The back gesture: one entry of our own stays on top of the page's history; its pop is the back key.
  // A reload keeps the entry it stood on: ours already, when its state says so.
  let pushed = Boolean(history.state && history.state.ludoBack);
  function pushBackEntry() {
    if (pushed) return;
    history.pushState({ ludoBack: true }, '');
    pushed = true;
  }
  // The game's boxes (the about box, the quit question) are drawn in the canvas and hear the back key there.
  window.addEventListener('popstate', () => {
    pushed = false;
    if (!call) return;
    // The closing notice is the only box: back closes it, as Escape does, and the game under it hears nothing.
    if (!$('closed').hidden) {
      closeNotice();
      pushBackEntry();
      return;
    }
    call.back();
    // While the quit question waits, the next back leaves the page (and takes its "yes").
    if (!ludo.exitView) pushBackEntry();
  });

  // --- The page's own notices hold every key while they show, wherever the focus is, so that the game under them
  // (which hears keys on the window) opens no box of its own behind them; Escape and Backspace close the closing
  // notice. Held here, before any other listener of the window's.
  const closed = $('closed');
  function closeNotice() {
    closed.hidden = true;
    $('canvas').focus({ preventScroll: true });
  }
  ['keydown', 'keyup', 'keypress'].forEach((type) => window.addEventListener(type, (e) => {
    if (closed.hidden && message.hidden) return;
    if (type === 'keydown' && !closed.hidden && (e.key === 'Escape' || e.key === 'Backspace')) {
      e.preventDefault();
      closeNotice();
    }
    e.stopImmediatePropagation();
  }, true));
  $('closed-button').addEventListener('click', closeNotice);

  // --- Rooms (web/page_room_host.cpp): the module's WebSockets by its ids, Web Crypto's SHA-256, the share sheet or
  // the clipboard, and a real input for a room code over the canvas. The module hands over its entry points first
  // (`connect`); every answer reaches it from an event of the browser's, never inside the call that asked.
  const kCodeAlphabet = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
  const kCodeLength = 6;
  const kRandomChunk = 65536;  // getRandomValues' most at once
  const later = (f) => setTimeout(f, 0);
  let toModule = null;
  // id -> WebSocket, or null for one that could not even be made (its close is on its way).
  const sockets = new Map();
  let codeInput = null;
  const codeText = (value) => Array.from(value.toUpperCase()).filter((c) => kCodeAlphabet.includes(c)).join('')
    .slice(0, kCodeLength);
  const room = {
    connect(entries) {
      toModule = entries;
    },
    open(id, url) {
      let socket;
      try {
        socket = new WebSocket(url);
      } catch (error) {
        sockets.set(id, null);
        later(() => {
          // A malformed address, or ws:// from an https page.
          if (sockets.delete(id)) toModule.closed(id, 1006, 'the browser refuses ' + url + ': ' + error.message);
        });
        return;
      }
      sockets.set(id, socket);
      socket.binaryType = 'arraybuffer';  // the protocol is text: a binary frame is dropped, never decoded
      let opened = false;
      socket.onopen = () => {
        opened = true;
        toModule.opened(id);
      };
      socket.onmessage = (e) => {
        if (typeof e.data === 'string') toModule.text(id, e.data);
      };
      socket.onclose = (e) => {
        sockets.delete(id);
        toModule.closed(id, e.code, e.reason || (opened ? 'the connection was lost' : 'the server cannot be reached'));
      };
    },
    send(id, text) {
      const socket = sockets.get(id);
      if (!socket || socket.readyState !== WebSocket.OPEN) return false;
      socket.send(text);
      return true;
    },
    close(id) {
      const socket = sockets.get(id);
      sockets.delete(id);
      if (!socket) return;
      socket.onopen = socket.onmessage = socket.onclose = null;
      if (socket.readyState === WebSocket.CONNECTING || socket.readyState === WebSocket.OPEN) socket.close(1000);
    },
    // Web Crypto only in a secure context (https, or http on 127.0.0.1 and localhost): elsewhere no digest.
    digest(id, bytes) {
      const subtle = window.crypto && window.crypto.subtle;
      if (!subtle) {
        later(() => toModule.digest(id, null));
        return;
      }
      subtle.digest('SHA-256', bytes).then((hash) => toModule.digest(id, new Uint8Array(hash)),
        () => toModule.digest(id, null));
    },
    random(size) {
      try {
        const bytes = new Uint8Array(size);
        for (let i = 0; i < size; i += kRandomChunk) {
          window.crypto.getRandomValues(bytes.subarray(i, Math.min(size, i + kRandomChunk)));
        }
        return bytes;
      } catch (error) {
        console.warn('web: no random bytes: ' + error.message);
        return null;
      }
    },
    // The page's own address without its parameters: a friend's copy opens the room and nothing else of ours.
    inviteLink(code) {
      if (location.protocol !== 'http:' && location.protocol !== 'https:') return '';
      return location.origin + location.pathname + '?room=' + encodeURIComponent(code);
    },
    // The share sheet where there is one, with the invite's link as its link; else the clipboard. A sheet the
    // player dismissed is not shared; one the browser refused (no touch just before, say) is copied instead.
    share(id, text) {
      const done = (shared) => toModule.shared(id, shared);
      const copy = () => {
        if (!navigator.clipboard || !navigator.clipboard.writeText) {
          later(() => done(false));
          return;
        }
        navigator.clipboard.writeText(text).then(() => done(true), (error) => {
          console.warn('web: the invitation cannot be copied: ' + error.message);
          done(false);
        });
      };
      if (!navigator.share) {
        copy();
        return;
      }
      const link = /https?:\/\/\S+/.exec(text);
      const data = link ? { text: text.replace(link[0], '').trim(), url: link[0] } : { text: text };
      Promise.resolve().then(() => navigator.share(data)).then(() => done(true), (error) => {
        if (error && error.name === 'AbortError') done(false);
        else copy();
      });
    },
    codeBegin() {
      room.codeEnd();
      const input = document.createElement('input');
      input.id = 'room-code';
      input.type = 'text';
      input.maxLength = kCodeLength;
      input.inputMode = 'text';
      input.spellcheck = false;
      input.setAttribute('autocapitalize', 'characters');
      input.setAttribute('autocomplete', 'off');
      input.setAttribute('autocorrect', 'off');
      input.setAttribute('enterkeyhint', 'go');
      input.setAttribute('aria-label', chinese ? '房间号' : 'Room code');
      const shown = { input: input, live: true };
      // Upper case, the alphabet's letters only; the caret stays after what was typed.
      const filter = () => {
        const caret = codeText(input.value.slice(0, input.selectionStart || 0)).length;
        const text = codeText(input.value);
        if (text !== input.value) {
          input.value = text;
          input.setSelectionRange(caret, caret);
        }
        if (shown.live) toModule.codeChanged(text);
      };
      // A keyboard's composition is left alone until it ends (changing its text midway breaks it).
      input.addEventListener('input', (e) => { if (!e.isComposing) filter(); });
      input.addEventListener('compositionend', filter);
      // The game hears keys on the window, and Backspace and Escape are its back key: the input's keys stay here.
      ['keydown', 'keyup', 'keypress'].forEach((type) => input.addEventListener(type, (e) => {
        e.stopPropagation();
        if (type !== 'keydown' || e.isComposing || !shown.live) return;
        if (e.key === 'Enter' || e.key === 'Escape') {
          e.preventDefault();
          // A keyboard's Go may come before the input event of its last letters: the game takes the text as it
          // stands.
          if (e.key === 'Enter') filter();
          toModule.codeFinished(e.key === 'Enter');
        }
      }));
      input.addEventListener('blur', () => { if (shown.live) toModule.codeFinished(false); });
      document.body.appendChild(input);
      input.focus({ preventScroll: true });
      codeInput = shown;
      return true;
    },
    codeEnd() {
      if (!codeInput) return;
      // Silent first: taking the focused input away blurs it, inside the module's call.
      codeInput.live = false;
      codeInput.input.remove();
      codeInput = null;
      if (document.activeElement === document.body) $('canvas').focus({ preventScroll: true });
    },
  };

  const kFrameWorkKept = 3000;
  window.ludoPage = {
    room: room,
    font(bytes) {
      const face = new FontFace('Redocn', bytes);
      document.fonts.add(face);
      face.load().catch(() => {
        console.warn('web: the page\'s notices cannot use the game\'s font; they use the browser\'s');
      });
    },
    firstFrame() {
      performance.mark('ludo-first-frame');
      ludo.firstFrame = performance.now();
      $('loading').hidden = true;
    },
    frameDone(workMs, gameTime) {
      ludo.frames += 1;
      ludo.gameTime = gameTime;
      ludo.frameWork.push(workMs);
      if (ludo.frameWork.length > kFrameWorkKept) ludo.frameWork.splice(0, ludo.frameWork.length - kFrameWorkKept);
    },
    exitAsked() {
      ludo.exitView = true;
    },
    // What the device covers (env(safe-area-inset-*): top, right, bottom, left), where the canvas lies and the
    // window's size, in CSS pixels: the module keeps its rows clear of the part over the canvas.
    geometry() {
      const style = getComputedStyle($('safe-area'));
      const r = $('canvas').getBoundingClientRect();
      const geometry = {
        insets: [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].map(parseFloat),
        canvas: [r.left, r.top, r.width, r.height],
        window: [window.innerWidth, window.innerHeight],
      };
      ludo.geometry = geometry;
      return geometry;
    },
    exitClosed() {
      ludo.exitView = false;
      pushBackEntry();
    },
    showClosed(notice) {
      $('closed-text').textContent = notice.message;
      $('closed-button').textContent = notice.button;
      closed.hidden = false;
      $('closed-button').focus({ focusVisible: false });
    },
    started(ok, error) {
      if (!ok) {
        fail('start', error);
        return;
      }
      call = {
        back: Module.cwrap('ludo_web_back', null, []),
        visibility: Module.cwrap('ludo_web_visibility', null, ['number']),
        leaving: Module.cwrap('ludo_web_leaving', null, []),
        storage: Module.cwrap('ludo_web_storage', null, []),
        insets: Module.cwrap('ludo_web_insets', null, []),
        driver: Module.cwrap('ludo_web_driver', 'string', ['string']),
        room: Module.cwrap('ludo_web_room_probe', 'string', ['string']),
      };
      ludo.driver = (line) => call.driver(String(line));
      // The room host's self-check (web/room_probe.h), with ?driver.
      ludo.room = (line) => call.room(String(line));
      // The insets change with the phone's turn (the canvas's resize tells the module too) and on their own.
      if (window.ResizeObserver) {
        new ResizeObserver(() => call.insets()).observe($('safe-area'), { box: 'border-box' });
      }
      pushBackEntry();
      if (document.hidden) call.visibility(1);
      ludo.ready = true;
      // The page has all its files: a newer build's worker, if one waits, may take over for the next visit.
      if (navigator.serviceWorker) {
        navigator.serviceWorker.ready.then(() => navigator.serviceWorker.getRegistration()).then((registration) => {
          if (!registration) return;
          // A new worker may be installed already, still installing, or found later while the game runs.
          const offer = (worker) => {
            if (!worker) return;
            if (worker.state === 'installed') worker.postMessage('take-over');
            else worker.addEventListener('statechange', () => { if (worker.state === 'installed') offer(worker); });
          };
          offer(registration.waiting);
          offer(registration.installing);
          registration.addEventListener('updatefound', () => offer(registration.installing));
          // Each visit looks for a newer build (headless Chromium takes about a minute to start the check).
          registration.update().catch(() => {});
        }).catch(() => {});
      }
    },
  };

  // --- A hidden page is the game's background; leaving it writes the store.
  document.addEventListener('visibilitychange', () => call && call.visibility(document.hidden ? 1 : 0));
  window.addEventListener('pagehide', () => call && call.leaving());
  // Another tab of the page wrote the store (a null key: it was cleared): this tab reads it again.
  window.addEventListener('storage', (e) => {
    if (call && (e.key === null || e.key === '/data/UserDefault.sqlite')) call.storage();
  });

  // --- Sound: browsers keep an audio context silent until the page is touched.
  function resumeSound() {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    if (context && context.state === 'suspended') context.resume();
  }
  ['pointerdown', 'touchend', 'keydown'].forEach((type) => window.addEventListener(type, resumeSound, true));

  document.addEventListener('contextmenu', (e) => e.preventDefault());

  const canvas = $('canvas');
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();
    console.warn('web: the WebGL context is lost');
    showMessage('lost');
  });

  // The module's log, the newest lines only (a long game must not grow the page without end), in ludo.log. The
  // console hears only its faults: the engine's log has no levels, and its fault lines say what failed in these
  // words; the rest (a game's moves, the computer's thoughts) would bury them.
  const kLogLines = 2000;
  const kFault = new RegExp('cannot|can\'t|could not|unable|fail|error|exception|threw|abort|assert|warning|broken'
    + '|damaged|missing|not found|unreadable|rejected|refused|ignored|skipped|out of range|too wide|larger than'
    + '|more than a picture|unclipped|not called|is not |not a |bad logic|keeps no storage'
    + '|\\bno (sound|picture|sprite|scene|screenshot|opengl|webgl|window|sdl|video|pixels|off-screen)\\b', 'i');
  function logLine(text) {
    ludo.log.push(text);
    if (ludo.log.length > kLogLines) ludo.log.splice(0, ludo.log.length - kLogLines);
    if (kFault.test(text)) console.warn(text);
  }
  // What goes wrong before the game runs ends in a notice, not a blank canvas.
  window.addEventListener('error', (e) => { if (!ludo.ready) fail('start', String(e.message || e)); });
  window.addEventListener('unhandledrejection', (e) => { if (!ludo.ready) fail('start', String(e.reason)); });

  // --- The module's three files, fetched side by side, their bytes counted on the loading screen as they arrive;
  // the packed resources are checked against the size the module expects before it runs (a cut-off download or an
  // error page in their place would leave the game without pictures or text).
  function failure(kind, detail) {
    const error = new Error(detail);
    error.kind = kind;
    return error;
  }
  const arriving = { index: {}, sizes: {} };
  ludo.loading = { received: 0, total: null };
  function megabytes(bytes) {
    return (bytes / 1e6).toFixed(1);
  }
  function showArrived() {
    const names = Object.keys(arriving.index);
    const received = names.reduce((sum, name) => sum + arriving.index[name], 0);
    // A total only once every file has said its size (a compressed answer's length is not its bytes).
    const sized = names.length === 3 && names.every((name) => arriving.sizes[name] !== null);
    const total = sized ? names.reduce((sum, name) => sum + arriving.sizes[name], 0) : null;
    ludo.loading = { received: received, total: total };
    const figure = total === null
      ? (chinese ? '已下载 ' + megabytes(received) + ' MB' : megabytes(received) + ' MB downloaded')
      : (chinese ? '已下载 ' + megabytes(received) + ' / ' + megabytes(total) + ' MB'
                 : megabytes(received) + ' of ' + megabytes(total) + ' MB');
    $('loading-figure').textContent = figure;
    if (total) $('loading-fill').style.width = Math.min(100, 100 * received / total).toFixed(1) + '%';
  }
  function load(file, text) {
    return fetch(file).then((response) => {
      if (!response.ok) throw failure('download', file + ' cannot be loaded (HTTP ' + response.status + ')');
      const length = response.headers.get('Content-Length');
      const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
      arriving.sizes[file] = length !== null && !encoded ? Number(length) : null;
      arriving.index[file] = 0;
      showArrived();
      if (!response.body) return text ? response.text() : response.arrayBuffer();
      const reader = response.body.getReader();
      const chunks = [];
      const read = () => reader.read().then(({ done, value }) => {
        if (done) return new Blob(chunks);
        chunks.push(value);
        arriving.index[file] += value.byteLength;
        showArrived();
        return read();
      });
      return read().then((blob) => (text ? blob.text() : blob.arrayBuffer()), (error) => {
        throw failure('download', file + ' was cut off (' + error.message + ')');
      });
    }, () => { throw failure('offline', file + ' cannot be loaded (no answer from the server)'); });
  }
  const files = Promise.all([load('index.js', true), load('index.data', false), load('index.wasm', false)]);

  const Module = {
    canvas: canvas,
    print: logLine,
    printErr: logLine,
    onAbort: (what) => fail('start', String(what)),
    setStatus: () => {},
  };
  window.Module = Module;

  files.then(([code, data, wasm]) => {
    const expected = /"remote_package_size":(\d+)/.exec(code);
    if (expected && Number(expected[1]) !== data.byteLength) {
      throw failure('download', 'index.data is damaged (' + data.byteLength + ' bytes where the game expects '
                                + expected[1] + ')');
    }
    $('loading-figure').textContent = chinese ? '正在启动…' : 'Starting…';
    Module.getPreloadedPackage = () => data;
    Module.instantiateWasm = (imports, done) => {
      WebAssembly.instantiate(wasm, imports).then((result) => done(result.instance, result.module),
        (error) => fail('download', 'index.wasm is damaged: ' + error.message));
      return {};
    };
    const script = document.createElement('script');
    script.textContent = code;
    document.body.appendChild(script);
  }).catch((error) => fail(error.kind || 'start', error.message));

  // --- Offline: after one visit the worker answers for every file of the page (web/sw.js.in).
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch((error) => {
      console.warn('web: no offline copy of the page: ' + error.message);
    });
  }
})();
