// The persistent data folder (/data) lives in memory while the page runs and in the browser's
// IndexedDB between visits: loaded before main() starts, written back after changes.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('dapple-storage');
  FS.syncfs(true, function (err) {
    if (err) {
      Module.dappleStorage.problem = 'browser storage cannot be read: ' + err;
      console.warn('Dapple: ' + Module.dappleStorage.problem);
    }
    removeRunDependency('dapple-storage');
  });
  // Changes under /data mark the folder dirty; the next frame writes it back.
  const under = (path) => typeof path === 'string' && (path === '/data' || path.startsWith('/data/'));
  const wrap = (name, pathOf) => {
    const original = FS[name];
    FS[name] = function () {
      const result = original.apply(this, arguments);
      if (under(pathOf.apply(null, arguments))) Module.dappleStorage.dirty = true;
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
  problem: '',
  writes: 0,      // finished write-backs, for tests and the page
  waiters: [],
  tick: function () {
    if (!this.dirty || this.busy) return;
    this.dirty = false;
    this.busy = true;
    FS.syncfs(false, (err) => {
      this.busy = false;
      if (err && err.errno === 44) {
        // A file went away while it was copied (a worker's temporary file): copy again.
        this.dirty = true;
      } else if (err) {
        // Full or refused storage: say so; the copy written before stays in IndexedDB.
        this.problem = 'browser storage refused the write: ' + (err.code || err.errno || err.message || err);
        this.dirty = true;
        console.warn('Dapple: ' + this.problem);
      } else {
        this.problem = '';
        this.writes++;
      }
      if (!this.dirty) this.waiters.splice(0).forEach((f) => f(this.problem));
    });
  },
  // Resolves once everything written so far is in IndexedDB.
  flushed: function () {
    return new Promise((resolve) => {
      if (!this.dirty && !this.busy) resolve(this.problem);
      else this.waiters.push(resolve);
    });
  },
};
