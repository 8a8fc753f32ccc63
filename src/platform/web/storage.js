// The persistent data folder (/data) lives in memory while the page runs and in the browser's
// IndexedDB between visits: loaded before main() starts, written back after changes.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  const storage = Module.dappleStorage;
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  IDBFS.syncfs = storage.idbSync(IDBFS.syncfs);
  addRunDependency('dapple-storage');
  FS.syncfs(true, function (err) {
    if (err) {
      // Private mode or storage turned off: the app runs on the folder in memory.
      storage.memoryOnly = true;
      storage.problem = 'browser storage cannot be used: ' + storage.describe(err);
      console.warn('Dapple: ' + storage.problem);
      storage.showNotice('This browser keeps no data for this page: liveries you save stay only for this visit.');
    }
    removeRunDependency('dapple-storage');
  });
  // Changes under /data mark the folder dirty; the next frame writes it back.
  const under = (path) => typeof path === 'string' && (path === '/data' || path.startsWith('/data/'));
  const wrap = (name, pathOf) => {
    const original = FS[name];
    FS[name] = function () {
      const result = original.apply(this, arguments);
      if (under(pathOf.apply(null, arguments))) storage.dirty = true;
      return result;
    };
  };
  wrap('close', (stream) => stream && stream.path && (stream.flags & 3) ? stream.path : '');
  wrap('unlink', (path) => path);
  wrap('rmdir', (path) => path);
  wrap('mkdir', (path) => path);
  wrap('rename', (from) => from);
  wrap('chmod', (path) => path);
});

Module.dappleStorage = {
  dirty: false,
  busy: false,
  holds: 0,          // changes of several files under way: nothing is written back meanwhile
  memoryOnly: false, // the browser refused its storage at the start
  problem: '',
  failedAt: 0,
  writes: 0,         // finished write-backs, for tests and the page
  waiting: [],       // callbacks for the next write-back that starts
  writing: [],       // callbacks for the one under way
  retryMs: 5000,     // after a refused write, how long until one is tried again unasked

  describe: function (err) {
    return (err && (err.name || err.code || err.errno || err.message)) || String(err);
  },

  // IndexedDB's copy takes the folder as it is at one moment, in one transaction: all of it, or
  // (full, refused) none of it, so the copy written before stays whole.
  idbSync: function (original) {
    return (mount, populate, callback) => {
      if (populate) return original(mount, populate, callback);
      IDBFS.getRemoteSet(mount, (err, remote) => {
        if (err) return callback(err);
        // A livery began to be put in place meanwhile: its end asks for the next write-back.
        if (this.holds > 0) return callback({ deferred: true });
        // The local set is read here, synchronously, with the files it names: no worker's file
        // call can come between them.
        IDBFS.getLocalSet(mount, (err, local) => {
          if (err) return callback(err);
          this.writeBack(local, remote, callback);
        });
      });
    };
  },

  writeBack: function (local, remote, callback) {
    const changed = Object.keys(local.entries).filter((p) => {
      const r = remote.entries[p];
      return !r || r.timestamp.getTime() !== local.entries[p].timestamp.getTime();
    }).sort();
    const gone = Object.keys(remote.entries).filter((p) => !local.entries[p]).sort().reverse();
    if (!changed.length && !gone.length) return callback(null);
    let ended = false;
    const end = (err) => { if (!ended) { ended = true; callback(err); } };
    let tx;
    try {
      tx = remote.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
    } catch (e) {
      return end(e);
    }
    tx.oncomplete = () => end(null);
    tx.onabort = () => end(tx.error || new Error('the write was cancelled'));
    const store = tx.objectStore(IDBFS.DB_STORE_NAME);
    try {
      for (const path of changed) {
        let entry = null;
        IDBFS.loadLocalEntry(path, (e, loaded) => { if (e) throw e; entry = loaded; });
        store.put(entry, path);
      }
      for (const path of gone) store.delete(path);
    } catch (e) {
      try { tx.abort(); } catch (ignored) {}
      end(e);
    }
  },

  tick: function () {
    if (this.busy || this.holds > 0) return;
    if (!this.dirty && !this.waiting.length) return;
    if (this.memoryOnly) {
      this.dirty = false;
      this.waiting.splice(0).forEach((f) => f(''));
      return;
    }
    // A refused write is tried again when somebody waits for it, or after a while.
    if (this.problem && !this.waiting.length && performance.now() - this.failedAt < this.retryMs) return;
    this.dirty = false;
    this.busy = true;
    this.writing = this.waiting.splice(0);
    FS.syncfs(false, (err) => {
      this.busy = false;
      if (err && err.deferred) {
        this.dirty = true;
        this.waiting.unshift(...this.writing.splice(0));
        return;
      }
      if (err) {
        this.problem = 'browser storage refused the write: ' + this.describe(err);
        this.failedAt = performance.now();
        this.dirty = true;
        console.warn('Dapple: ' + this.problem);
      } else {
        this.problem = '';
        this.writes++;
      }
      this.writing.splice(0).forEach((f) => f(this.problem));
    });
  },
  // A change of several files: nothing is written back until it ends.
  hold: function () { this.holds++; },
  // Ends one; `then(problem)` runs after the next write-back ("" when it went through).
  release: function (then) {
    this.holds = Math.max(0, this.holds - 1);
    this.dirty = true;
    this.waiting.push(then);
  },
  // Resolves with the outcome of a write-back of everything written so far.
  flushed: function () {
    return new Promise((resolve) => {
      if (!this.dirty && !this.busy && !this.holds) resolve(this.problem);
      else this.waiting.push(resolve);
    });
  },
  // A line over the page (the canvas stays usable); a click puts it away.
  showNotice: function (text) {
    const show = () => {
      const note = document.createElement('div');
      note.id = 'dapple-notice';
      note.textContent = text;
      note.style.cssText = 'position:absolute;top:0;left:0;right:0;padding:6px 12px;background:#3a3020;' +
        'color:#f0e2c0;font:14px sans-serif;text-align:center;cursor:pointer';
      note.onclick = () => note.remove();
      document.body.appendChild(note);
    };
    if (document.body) show(); else addEventListener('DOMContentLoaded', show);
  },
};
