// The page of hst --serve: a thin client. Everything a person does here is one request, a console line
// (POST /run) or a click on the view (POST /click, which the host turns into LOCATE or ACCEPT), whose answer
// carries the host's state after it; the page shows that state, updating what it shows in place, and draws
// the view again only when the drawing changed. Changes made elsewhere (another page, the terminal) are
// heard on one event stream per browser, shared by its tabs.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);

// What the tests read: the state and view last shown (body[data-busy] says when they are settled).
window.hstPage = { state: null, generation: 0, drawGeneration: 0, viewGeneration: 0, window: null, width: 0,
  height: 0, tiles: 0 };

function url(path, params = {}) {
  const q = new URLSearchParams(Object.assign({ token }, params));
  return path + '?' + q.toString();
}

function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'class') e.className = v; else if (k in e) e[k] = v; else e.setAttribute(k, v);
  }
  for (const c of children) if (c != null) e.append(c);
  return e;
}

// ---- Busy: body[data-busy] is "1" while an action waits for the host or the view is drawn, "0" when the
// page is settled (a question waiting for the person's answer counts as settled).

let working = 0;
function showBusy() {
  const s = window.hstPage.state;
  document.body.dataset.busy = working > 0 && !(s && s.ask) ? '1' : '0';
}
async function busy(job) {
  working++;
  showBusy();
  try {
    return await job();
  } finally {
    working--;
    showBusy();
    if (working === 0 && heardGeneration > window.hstPage.generation) refresh();
  }
}

// The dialog whose context menu is up: a context menu lasts until the next action.
let contextFor = null;

// Runs a console line; the page shows the state it answers with.
function run(line) {
  const m = /^CONTEXT (\d+) /.exec(line);
  contextFor = m ? Number(m[1]) : null;
  return busy(async () => {
    const res = await fetch(url('/run'), { method: 'POST', body: line });
    const answer = await res.json();
    if (answer.state) await show(answer.state);
    return answer;
  });
}

// ---- The view: drawn by the host; pan by dragging, zoom with the wheel, a click locates or accepts. A view
// that costs the host too much as one picture comes as tiles on a grid fixed in the model at each zoom, so
// that a pan asks again only for tiles the browser has not seen.

const TILE = 512;       // the host's tile size, pixels
let viewWindow = null;  // null: fit to what the view shows; else [x1, y1, x2, y2] in the model's units
let shown = null;       // {window: [x0, y0, x1, y1], w, h, key} of the picture on screen
let viewUrl = null;

function viewParams() {
  const box = $('viewBox');
  const p = { v: $('viewNumber').value || '0', w: Math.max(1, box.clientWidth), h: Math.max(1, box.clientHeight) };
  if (viewWindow) [p.x1, p.y1, p.x2, p.y2] = viewWindow;
  return p;
}

function viewTiled(s, v) {
  const view = (s.views || []).find((x) => String(x.view) === String(v));
  return view ? Boolean(view.tiles) : Boolean(s.tiles);
}

// What is shown: the one picture, or the layer of tiles.
const viewLayer = () => ($('tiles').hidden ? $('view') : $('tiles'));

function showWindow(generation, win, p, tiles, key) {
  shown = { window: win, w: p.w, h: p.h, key };
  Object.assign(window.hstPage, { viewGeneration: generation, window: win, width: p.w, height: p.h, tiles });
}

async function loadPicture(generation, p, key) {
  const res = await fetch(url('/view', p));
  if (!res.ok) { $('stError').textContent = (await res.text()).trim(); return; }
  const win = (res.headers.get('X-Window') || '').split(' ').map(Number);
  const blob = await res.blob();
  const next = URL.createObjectURL(blob);
  const img = $('view');
  await new Promise((done) => { img.onload = done; img.onerror = done; img.src = next; });
  try { await img.decode(); } catch (e) { /* shown as it is */ }
  $('tiles').hidden = true;
  img.hidden = false;
  img.style.transform = '';
  if (viewUrl) URL.revokeObjectURL(viewUrl);
  viewUrl = next;
  showWindow(generation, win, p, 0, key);
}

// The tiles that cover the pane at the zoom nearest its scale, laid where the window puts them: model point
// (x, y) is pane pixel (x * scale + ox, oy - y * scale).
async function loadTiles(generation, p, key) {
  const res = await fetch(url('/window', p));
  if (!res.ok) { $('stError').textContent = (await res.text()).trim(); return; }
  const [x0, y0, x1, y1] = (await res.json()).window;
  const zoom = Math.round(4 * Math.log2(p.w / (x1 - x0)));
  const scale = Math.pow(2, zoom / 4);
  const ox = Math.round(p.w / 2 - (x0 + x1) / 2 * scale), oy = Math.round(p.h / 2 + (y0 + y1) / 2 * scale);
  const layer = el('div', { id: 'tiles' });
  const loads = [];
  for (let ty = Math.floor((oy - p.h) / TILE); ty <= Math.floor((oy - 1) / TILE); ty++) {
    for (let tx = Math.floor(-ox / TILE); tx <= Math.floor((p.w - 1 - ox) / TILE); tx++) {
      const img = el('img', { class: 'tile', alt: '', draggable: false });
      img.style.left = `${tx * TILE + ox}px`;
      img.style.top = `${oy - (ty + 1) * TILE}px`;
      img.src = url('/tile', { v: p.v, z: zoom, tx, ty, g: generation });
      loads.push(img.decode().catch(() => {}));
      layer.append(img);
    }
  }
  await Promise.all(loads);
  $('tiles').replaceWith(layer);
  $('view').hidden = true;
  showWindow(generation, [-ox / scale, (oy - p.h) / scale, (p.w - ox) / scale, oy / scale], p, loads.length, key);
}

// Draws the view again unless the picture on screen is of this drawing and this window already. One load at a
// time: a load asked for while one is under way (a refresh that overtakes an action's answer, a wheel turned
// fast) runs once that one is over, for the state and window of then. Two loads at once would race for the
// one picture: the later src cancels the earlier image's load, whose wait would never end, and an older
// drawing finishing last would stay on screen.
let viewLoading = null, viewAgain = false, viewForce = false;
function loadView(force = false) {
  viewForce = viewForce || force;
  if (viewLoading) { viewAgain = true; return viewLoading; }
  viewLoading = (async () => {
    do {
      viewAgain = false;
      const forced = viewForce;
      viewForce = false;
      await loadViewOnce(forced);
    } while (viewAgain);
  })().finally(() => { viewLoading = null; });
  return viewLoading;
}

async function loadViewOnce(force) {
  const s = window.hstPage.state;
  if (!s) return;
  const generation = s.drawGeneration;
  const p = viewParams();
  const tiled = viewTiled(s, p.v);
  const key = JSON.stringify([generation, p, tiled]);
  if (!force && shown && shown.key === key) return;
  await (tiled ? loadTiles(generation, p, key) : loadPicture(generation, p, key));
}

// A picture pixel to the model point it shows.
function toModel(px, py) {
  const [x0, y0, x1, y1] = shown.window;
  return [x0 + px * (x1 - x0) / shown.w, y1 - py * (y1 - y0) / shown.h];
}

function setupView() {
  const box = $('viewBox');
  // The pointer in pane pixels, whichever picture or tile is under it.
  const at = (e) => { const r = box.getBoundingClientRect(); return { x: e.clientX - r.left, y: e.clientY - r.top }; };
  let down = null;
  box.addEventListener('mousedown', (e) => { if (e.button === 0) down = Object.assign(at(e), { cx: e.clientX, cy: e.clientY }); });
  box.addEventListener('mousemove', (e) => {
    if (!down) return;
    viewLayer().style.transform = `translate(${e.clientX - down.cx}px, ${e.clientY - down.cy}px)`;
  });
  box.addEventListener('mouseup', (e) => {
    if (!down || !shown) return;
    const dx = e.clientX - down.cx, dy = e.clientY - down.cy;
    const start = down;
    down = null;
    if (Math.hypot(dx, dy) < 4) {  // a click: the element there
      const p = Object.assign(viewParams(), { px: start.x, py: start.y });
      [p.x1, p.y1, p.x2, p.y2] = shown.window;  // the transform of the picture clicked
      busy(async () => {
        const answer = await (await fetch(url('/click', p), { method: 'POST' })).json();
        if (answer.state) await show(answer.state);
      });
      return;
    }
    const [ax, ay] = toModel(0, 0), [bx, by] = toModel(dx, dy);
    const [x0, y0, x1, y1] = shown.window;
    viewWindow = [x0 - (bx - ax), y0 - (by - ay), x1 - (bx - ax), y1 - (by - ay)];
    busy(() => loadView());
  });
  box.addEventListener('wheel', (e) => {
    e.preventDefault();
    if (!shown) return;
    const f = e.deltaY > 0 ? 1.25 : 0.8;
    // From the window last asked for: turns that come faster than the pictures add up.
    const m = at(e);
    const [x0, y0, x1, y1] = viewWindow || shown.window;
    const mx = x0 + m.x * (x1 - x0) / shown.w, my = y1 - m.y * (y1 - y0) / shown.h;
    viewWindow = [mx + (x0 - mx) * f, my + (y0 - my) * f, mx + (x1 - mx) * f, my + (y1 - my) * f];
    busy(() => loadView());
  }, { passive: false });
  $('viewNumber').onchange = () => busy(() => loadView());
  let resizing = null;
  window.addEventListener('resize', () => {
    clearTimeout(resizing);
    resizing = setTimeout(() => { keepWindowsInView(); busy(() => loadView()); }, 100);
  });
}

// ---- The toolbar: the plug-in's main dialogs and commands, and the fit.

const toolbar = {
  'main-dialog': () => run('DIALOG PICKATTR'),
  'saved-queries': () => run('PICKATTR SETTINGS'),
  sample: () => run('PICKATTR SAMPLE'),
  execute: () => run('PICKATTR EXECUTE'),
  fit: () => { viewWindow = null; return busy(() => loadView()); },
  change: () => askEdit('change'),
  delete: () => run('DELETE'),
  undo: () => run('UNDO'),
  redo: () => run('REDO'),
  export: () => askEdit('export'),
  save: () => askEdit('save'),
};

// The edit commands that need more than a click ask for it in a small in-page box (#editForm): what to
// change and to what, or a file name; its OK runs the one console line, as if typed.
const editForms = {
  change: { title: 'Change the selected elements', what: true, placeholder: 'level name, or a number or BYLEVEL / BYCELL',
    line: (what, value) => value && `CHANGE ${what} ${value}` },
  export: { title: 'Export the selection set to (.csv, .json, or .dxf for a DXF drawing)', placeholder: 'file name or path',
    line: (what, value) => value && `EXPORT ${value}` },
  save: { title: 'Save the drawing to (empty: its own file)', placeholder: "empty: the drawing's own file",
    line: (what, value) => (value ? `SAVE ${value}` : 'SAVE') },
};

function askEdit(kind) {
  const f = editForms[kind];
  const box = $('editForm');
  const what = el('select', { 'data-edit': 'what' },
    ...[['LEVEL', 'level'], ['COLOR', 'colour'], ['STYLE', 'style'], ['WEIGHT', 'weight']].map(([v, l]) => el('option', { value: v }, l)));
  const value = el('input', { 'data-edit': 'value', placeholder: f.placeholder, spellcheck: false });
  const ok = el('button', { type: 'submit', 'data-edit': 'ok' }, 'OK');
  const cancel = el('button', { type: 'button', 'data-edit': 'cancel' }, 'Cancel');
  const close = () => { box.hidden = true; box.replaceChildren(); };
  cancel.onclick = close;
  box.onsubmit = (e) => {
    e.preventDefault();
    const line = f.line(what.value, value.value.trim());
    if (!line) return;
    close();
    run(line);
  };
  value.onkeydown = (e) => { if (e.key === 'Escape') close(); };
  box.dataset.edit = kind;
  box.replaceChildren(el('b', {}, f.title), f.what ? what : null, value, ok, cancel);
  box.hidden = false;
  value.focus();
}

function setupToolbar() {
  for (const b of document.querySelectorAll('#toolbar [data-action]')) b.onclick = () => toolbar[b.dataset.action]();
}

// ---- Dialogs: one window each, every item kind, every action a console line. A new state updates the
// items in place: the field being typed in keeps its text, caret and focus, and its value goes to the host
// when the person commits it (Enter, or leaving the field).

function menuList(d, index, entries) {
  return el('ul', {}, ...entries.map((m) => {
    const li = el('li', { 'data-value': m.value }, m.label);
    li.onclick = (e) => { e.stopPropagation(); run(`MENU ${d} ${index} ${m.value}`); };
    return li;
  }));
}

// A text field that commits on Enter or on leaving it; `commit` gets the text.
function textField(size, commit) {
  const input = el('input', { size });
  input.addEventListener('input', () => { input.dataset.edited = '1'; });
  input.addEventListener('change', () => { delete input.dataset.edited; commit(input.value); });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { delete input.dataset.edited; input.value = input.dataset.host || ''; }
  });
  return input;
}

// Shows the host's text in a field unless the person is editing it.
function setText(input, text) {
  input.dataset.host = text;
  if (document.activeElement === input && input.dataset.edited) return;
  if (input.value !== text) input.value = text;
}

function setOptions(sel, options, value, blank) {
  const key = JSON.stringify(options);
  if (sel.dataset.options !== key) {
    sel.replaceChildren(...(blank ? [el('option', { value: '' }, '')] : []),
      ...options.map((o) => el('option', { value: o.value }, o.label)));
    sel.dataset.options = key;
  }
  const want = options.some((o) => o.value === value) ? String(value) : (blank ? '' : sel.value);
  if (sel.value !== want) sel.value = want;
}

// Each kind of item: make(d, it) builds its element, whose update(it) shows a new state of the item.
const kinds = {
  list(d, it) {
    const label = el('div', { class: 'label' });
    const rows = el('div', { class: 'rows' });
    let item = it;
    rows.onclick = (e) => {
      const row = e.target.closest('.row');
      if (!row || !item.enabled) return;
      const i = Number(row.dataset.row);
      const selected = item.rows.map((r, k) => (r.selected ? k : -1)).filter((k) => k >= 0);
      if (e.ctrlKey || e.metaKey) {  // add or take away one row; the row clicked is the last
        const rest = selected.filter((k) => k !== i);
        run(`SELECT ${d} ${item.index} ${(item.rows[i].selected ? rest : rest.concat([i])).join(' ')}`.trim());
      } else if (e.shiftKey && item.lastRow >= 0) {
        const lo = Math.min(item.lastRow, i), hi = Math.max(item.lastRow, i), range = [];
        for (let k = lo; k <= hi; ++k) if (k !== i) range.push(k);
        run(`SELECT ${d} ${item.index} ${range.concat([i]).join(' ')}`);
      } else if (e.detail !== 2) {
        run(`CLICK ${d} ${item.index} ${i}`);
      }
    };
    rows.ondblclick = (e) => {
      const row = e.target.closest('.row');
      if (row && item.enabled) run(`CLICK ${d} ${item.index} ${row.dataset.row} 2`);
    };
    return {
      kind: 'list', parts: [label, rows],
      update(next) {
        item = next;
        label.textContent = next.label;
        label.hidden = !next.label;
        while (rows.children.length > next.rows.length) rows.lastChild.remove();
        next.rows.forEach((r, i) => {
          let row = rows.children[i];
          if (!row) rows.append(row = el('div', { class: 'row', 'data-row': i }));
          row.classList.toggle('selected', r.selected);
          const cells = JSON.stringify(r.cells);
          if (row.dataset.cells !== cells) {
            row.replaceChildren(...r.cells.map((c) => el('span', {}, c)));
            row.dataset.cells = cells;
          }
        });
      },
    };
  },
  tBtn(d, it) {
    const box = el('input', { type: 'checkbox' });
    const text = el('span');
    box.onchange = () => run(`TOGGLE ${d} ${it.index}`);
    return {
      parts: [el('label', {}, box, ' ', text)],
      update(next) { box.checked = next.value === 1; box.disabled = !next.enabled; text.textContent = next.label; },
    };
  },
  oBtn(d, it) {
    const text = el('span');
    const sel = el('select');
    sel.onchange = () => run(`VALUE ${d} ${it.index} ${sel.value}`);
    return {
      parts: [text, sel],
      update(next) { text.textContent = next.label; sel.disabled = !next.enabled; setOptions(sel, next.options || [], next.value, false); },
    };
  },
  cmBx(d, it) {
    const swatch = el('span', { class: 'swatch' });
    const text = el('span');
    const sel = el('select');
    sel.onchange = () => sel.value !== '' && run(`VALUE ${d} ${it.index} ${sel.value}`);
    const input = textField(8, (v) => run(`TYPEIN ${d} ${it.index} ${v}`));
    return {
      parts: [swatch, text, sel, input],
      update(next) {
        swatch.hidden = !next.iconRgb;
        if (next.iconRgb) { swatch.style.background = next.iconRgb; swatch.title = `colour ${next.icon}`; }
        text.textContent = next.label;
        sel.hidden = !(next.options || []).length;
        sel.disabled = input.disabled = !next.enabled;
        if (!sel.hidden) setOptions(sel, next.options, next.value, true);
        setText(input, next.text || '');
      },
    };
  },
  dTxt(d, it) {
    const text = el('span');
    const input = textField(14, (v) => run(`TYPEIN ${d} ${it.index} ${v}`));
    return {
      parts: [text, input],
      update(next) { text.textContent = next.label; input.disabled = !next.enabled; setText(input, next.text || ''); },
    };
  },
  pBtn(d, it) {
    const b = el('button', { type: 'button' });
    b.onclick = () => run(`PRESS ${d} ${it.index}`);
    return { parts: [b], update(next) { b.textContent = next.label; b.disabled = !next.enabled; } };
  },
  pMen(d, it) {
    const b = el('button', { type: 'button' });
    let list = el('ul', { hidden: true });
    b.onclick = () => { list.hidden = !list.hidden; };
    return {
      kind: 'menu', parts: [b, list],
      update(next) {
        b.textContent = (next.label || 'Menu') + ' \u25be';
        b.disabled = !next.enabled;
        const key = JSON.stringify(next.entries || []);
        if (list.dataset.entries !== key) {
          const fresh = menuList(d, next.index, next.entries || []);
          fresh.hidden = list.hidden;
          fresh.dataset.entries = key;
          list.replaceWith(fresh);
          list = fresh;
        }
      },
    };
  },
  other() {
    const text = el('span');
    const value = el('span');
    return {
      kind: 'label', parts: [text, value],
      update(next) { text.textContent = next.label; value.textContent = next.text != null ? ' ' + next.text : ''; },
    };
  },
};

function itemKind(type) {
  if (type === 'lBox' || type === 'lvLs') return 'list';
  return kinds[type] ? type : 'other';
}

function makeItem(d, it) {
  const made = kinds[itemKind(it.type)](d, it);
  const box = el('div', { 'data-dialog': d, 'data-item': it.index, 'data-index': it.index, 'data-type': it.type,
    'data-id': it.id }, ...made.parts);
  box.oncontextmenu = (e) => { e.preventDefault(); run(`CONTEXT ${d} ${it.index}`); };
  box.hstKind = made.kind || '';
  box.hstUpdate = made.update;
  return box;
}

// `sameLabel`: the item before it (its toggle) carries its label already; it is said once.
function updateItem(box, it, sameLabel) {
  box.className = `item ${box.hstKind}${it.enabled ? '' : ' disabled'}${it.focus ? ' focus' : ''}`;
  box.hstUpdate(sameLabel ? Object.assign({}, it, { label: '' }) : it);
  if (sameLabel) box.title = it.label; else box.removeAttribute('title');
}

// The windows: a new one on top, cascaded and within the pane; moved by its title bar, raised by a click.
let topZ = 10;
function raise(win) {
  win.style.zIndex = String(++topZ);
  for (const w of document.querySelectorAll('.dialog.front')) w.classList.remove('front');
  win.classList.add('front');
}

function keepInView(win) {
  const pane = $('dialogs');
  const maxLeft = Math.max(0, pane.clientWidth - win.offsetWidth), maxTop = Math.max(0, pane.clientHeight - 40);
  win.style.left = `${Math.min(Math.max(0, win.offsetLeft), maxLeft)}px`;
  win.style.top = `${Math.min(Math.max(0, win.offsetTop), maxTop)}px`;
}
function keepWindowsInView() { document.querySelectorAll('.dialog').forEach(keepInView); }

function makeWindow(dlg, count) {
  const close = (code, text, title) => {
    const b = el('button', { type: 'button', title }, text);
    b.onclick = () => run(`CLOSE ${dlg.id} ${code}`);
    b.onmousedown = (e) => e.stopPropagation();
    return b;
  };
  const title = el('span');
  const bar = el('h3', {}, title, close(1, 'OK', 'close with OK'), close(2, 'Cancel', 'close with Cancel'),
    close(4, '\u00d7', 'close the window'));
  const items = el('div', { class: 'items' });
  const win = el('div', { class: 'dialog', 'data-dialog': dlg.id }, bar, items);
  win.hstTitle = title;
  win.hstItems = items;
  const pane = $('dialogs');
  const k = count % 8;
  win.style.left = `${Math.max(0, pane.clientWidth - 450 - 28 * k)}px`;
  win.style.top = `${8 + 28 * k}px`;
  win.addEventListener('mousedown', () => raise(win));
  bar.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const x = e.clientX - win.offsetLeft, y = e.clientY - win.offsetTop;
    const move = (m) => { win.style.left = `${m.clientX - x}px`; win.style.top = `${m.clientY - y}px`; };
    const up = () => { keepInView(win); window.removeEventListener('mousemove', move); window.removeEventListener('mouseup', up); };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  });
  return win;
}

function showDialogs(dialogs) {
  const pane = $('dialogs');
  const open = new Set(dialogs.map((d) => String(d.id)));
  for (const win of Array.from(pane.children)) if (!open.has(win.dataset.dialog)) win.remove();
  for (const dlg of dialogs) {
    let win = pane.querySelector(`.dialog[data-dialog="${dlg.id}"]`);
    if (!win) {
      win = makeWindow(dlg, pane.children.length);
      pane.append(win);
      raise(win);
      keepInView(win);
    }
    win.hstTitle.textContent = `${dlg.title} (${dlg.id})`;
    const items = win.hstItems;
    for (const old of items.querySelectorAll(':scope > .popup')) old.remove();
    dlg.items.forEach((it, i) => {
      let box = items.querySelector(`:scope > [data-item="${it.index}"]`);
      if (box && box.dataset.type !== it.type) { box.remove(); box = null; }
      if (!box) box = makeItem(dlg.id, it);
      const at = items.children[i];
      if (at !== box) items.insertBefore(box, at || null);
      const before = dlg.items[i - 1];
      updateItem(box, it, Boolean(it.label) && before != null && before.label === it.label && before.type === 'tBtn');
    });
    const wanted = new Set(dlg.items.map((it) => String(it.index)));
    for (const box of Array.from(items.children)) if (!wanted.has(box.dataset.item)) box.remove();
    if (dlg.popup != null && contextFor === dlg.id) {  // the context menu a hook popped up
      const it = dlg.items[dlg.popup];
      items.prepend(el('div', { class: 'popup menu' }, `${it.label || 'Menu'}:`, menuList(dlg.id, dlg.popup, it.entries || [])));
    }
  }
}

// ---- Message boxes and file dialogs: shown as modal boxes that wait for the person's answer, which goes
// to the host as the console's REPLY or FILE line.

const replyLabels = { 1: 'OK', 2: 'Cancel', 4: 'Yes', 5: 'No' };
let askShown = '';

function showAsk(ask) {
  const modal = $('modal');
  const key = JSON.stringify(ask);
  if (key === askShown) return;
  askShown = key;
  if (!ask) { modal.hidden = true; modal.replaceChildren(); return; }
  const answer = (line) => { modal.hidden = true; askShown = ''; run(line); };
  let box;
  if (ask.file) {
    const path = el('input', { 'data-file': '', placeholder: 'file name or path', spellcheck: false });
    const use = el('button', { type: 'button', 'data-reply': 'use' }, ask.create ? 'Save' : 'Open');
    const cancel = el('button', { type: 'button', 'data-reply': 'cancel' }, 'Cancel');
    use.onclick = () => path.value.trim() && answer(`FILE ${path.value.trim()}`);
    cancel.onclick = () => answer('FILE CANCEL');
    path.onkeydown = (e) => { if (e.key === 'Enter') use.click(); if (e.key === 'Escape') cancel.click(); };
    box = el('div', { class: 'box', 'data-filedialog': '', role: 'dialog' }, el('p', {}, el('b', {}, ask.title)),
      el('p', {}, ask.folder ? `In ${ask.folder}` : 'In the current folder'), path,
      el('div', { class: 'buttons' }, use, cancel));
    modal.replaceChildren(box);
    modal.hidden = false;
    path.focus();
  } else {
    const buttons = ask.replies.map((r) => {
      const b = el('button', { type: 'button', 'data-reply': r }, replyLabels[r] || String(r));
      b.onclick = () => answer(`REPLY ${r}`);
      return b;
    });
    box = el('div', { class: 'box', 'data-msgbox': ask.kind, role: 'alertdialog' }, el('p', {}, ask.text),
      el('div', { class: 'buttons' }, ...buttons));
    modal.replaceChildren(box);
    modal.hidden = false;
    (ask.kind === -14 ? buttons[buttons.length - 1] : buttons[0]).focus();  // the default reply
  }
}

// ---- Status area, message center, transcript.

let transcriptLast = 0;  // the serial of the last line shown

function moreLine(l) {
  const b = el('button', { type: 'button' }, 'show more');
  const line = el('div', { class: 'more' }, l.text + ' ', b);
  let from = l.from;
  b.onclick = () => busy(async () => {
    const page = await (await fetch(url('/listing', { id: l.listing, from, count: 200 }))).json();
    if (page.error) { line.replaceChildren(page.error); return; }
    const lines = page.lines.map((t) => el('div', { class: 'out' }, t));
    line.before(...lines);
    from += page.lines.length;
    if (from >= page.total) line.remove();
    else line.firstChild.textContent = `\u2026 ${page.total - from} more lines `;
  });
  return line;
}

function showTranscript(s) {
  const t = $('transcript');
  const atEnd = t.scrollTop + t.clientHeight >= t.scrollHeight - 4;
  const first = s.lines.length ? s.lines[0].n : transcriptLast + 1;
  for (const old of Array.from(t.children)) if (old.dataset.n && Number(old.dataset.n) < first) old.remove();
  for (const l of s.lines) {
    if (l.n <= transcriptLast) continue;
    const line = l.kind === 'more' ? moreLine(l) : el('div', { class: l.kind }, (l.kind === 'in' ? '> ' : '') + l.text);
    line.dataset.n = l.n;
    t.append(line);
    transcriptLast = l.n;
  }
  let hint = t.querySelector('.hint');
  const empty = !s.lines.some((l) => l.kind === 'in') && !s.dialogs.length;
  if (empty && !hint) {
    t.prepend(hint = el('div', { class: 'hint' },
      'Start with the toolbar: "Select By Attributes" opens the main dialog, where you pick element types and ' +
      'other criteria and press Execute; "Saved Queries" opens the saved queries. Or type a key-in below ' +
      '(DIALOG PICKATTR, PICKATTR TYPE LINE, HELP for the host commands) and press Enter.'));
  } else if (!empty && hint) {
    hint.remove();
  }
  if (atEnd) t.scrollTop = t.scrollHeight;
}

function showStatus(s) {
  $('stMessage').textContent = s.status.message;
  $('stCommand').textContent = s.status.command;
  $('stPrompt').textContent = s.status.prompt;
  $('stError').textContent = s.status.error;
  const center = s.center.slice().reverse().join('\n');
  if ($('center').dataset.text !== center) {
    $('center').replaceChildren(...s.center.slice().reverse().map((c) => el('div', {}, c)));
    $('center').dataset.text = center;
  }
  $('counts').textContent = `${s.elements} elements, ${s.selected} selected` + (s.toolAccepts ? ', a tool takes data points' : '');
  $('alerts').replaceChildren(...s.alerts.map((a) =>
    el('div', { class: 'alert' }, `message box: ${a.text} (${replyLabels[a.reply] || a.reply})`)));
  showTranscript(s);
  showSelectionCounts(s.selectionCounts);
  const views = $('viewNumber');
  const wanted = s.views.map((v) => String(v.view)).join(',');
  if (views.dataset.views !== wanted) {
    const keep = views.value || '0';
    views.replaceChildren(...s.views.map((v) => el('option', { value: v.view }, String(v.view))));
    views.value = keep;
    if (views.value === '' && s.views.length) views.value = String(s.views[0].view);
    views.dataset.views = wanted;
  }
}

// The selection panel: the selected top-level elements by type (by name; the number in data-type) and by
// level, as the host counted them.
function showSelectionCounts(c) {
  const panel = $('selectionPanel');
  const key = JSON.stringify(c);
  if (!c || panel.dataset.counts === key) return;
  panel.dataset.counts = key;
  const table = (head, rows) => el('table', {}, el('tr', {}, el('th', {}, head), el('th', {}, 'count')),
    ...rows.map(([name, n, attr]) => el('tr', attr, el('td', {}, name), el('td', {}, String(n)))));
  panel.replaceChildren(el('b', {}, `Selection: ${c.elements} elements`),
    table('type', c.types.map((t) => [t.name || String(t.type), t.count, { 'data-type': t.type, 'data-count': t.count }])),
    table('level', c.levels.map((l) => [l.name, l.count, { 'data-level': l.name, 'data-count': l.count }])));
}

// Shows a state of the host (a newer one than shown; an older one arriving late is left).
async function show(s) {
  if (window.hstPage.state && s.generation < window.hstPage.generation) return;
  window.hstPage.state = s;
  window.hstPage.generation = s.generation;
  window.hstPage.drawGeneration = s.drawGeneration;
  showDialogs(s.dialogs);
  showStatus(s);
  showAsk(s.ask);
  showBusy();
  await loadView();
}

let refreshing = null, again = false;
function refresh() {
  if (refreshing) { again = true; return refreshing; }
  refreshing = busy(async () => {
    do {
      again = false;
      await show(await (await fetch(url('/state'))).json());
    } while (again);
  }).finally(() => { refreshing = null; });
  return refreshing;
}

// ---- Hearing of changes: one event stream per browser. The tab that holds the lock listens and tells the
// others on a broadcast channel; when it closes, another takes the lock. Without locks: long polling.

let heardGeneration = 0;
function heard(generation) {
  heardGeneration = Math.max(heardGeneration, generation);
  // An action under way brings its own state; a change it did not bring is fetched once it is over, or
  // after a while (a question waits for the person while the action that asked it is under way).
  const check = () => { if (heardGeneration > window.hstPage.generation) refresh(); };
  if (working === 0) check(); else setTimeout(check, 300);
}

function listen() {
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('hst-events') : null;
  if (channel) channel.onmessage = (e) => heard(Number(e.data));
  if (channel && navigator.locks) {
    navigator.locks.request('hst-events', () => new Promise(() => {
      const source = new EventSource(url('/events'));
      source.addEventListener('change', (e) => { heard(Number(e.data)); channel.postMessage(Number(e.data)); });
    }));
    return;
  }
  (async function poll() {
    for (;;) {
      try {
        const res = await fetch(url('/changes', { since: window.hstPage.generation }));
        heard((await res.json()).generation);
      } catch (e) {
        await new Promise((r) => setTimeout(r, 1000));
      }
    }
  })();
}

// ---- The key-in line: history with the arrows, completion of command words with Tab.

function setupKeyin() {
  const input = $('keyin');
  const history = [];
  let at = 0;
  $('keyinForm').onsubmit = (e) => {
    e.preventDefault();
    const line = input.value;
    if (!line.trim()) return;
    history.push(line);
    at = history.length;
    input.value = '';
    run(line);
  };
  input.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowUp' && at > 0) { input.value = history[--at]; e.preventDefault(); }
    else if (e.key === 'ArrowDown' && at < history.length) { input.value = history[++at] || ''; e.preventDefault(); }
    else if (e.key === 'Tab') {
      e.preventDefault();
      const typed = input.value.toUpperCase();
      const words = (window.hstPage.state ? window.hstPage.state.words : []).filter((w) => w.toUpperCase().startsWith(typed));
      if (!words.length) return;
      let common = words[0];
      for (const w of words) while (!w.toUpperCase().startsWith(common.toUpperCase())) common = common.slice(0, -1);
      input.value = words.length === 1 ? words[0] + ' ' : common;
      if (words.length > 1) $('stPrompt').textContent = words.slice(0, 12).join('  ') + (words.length > 12 ? '  ...' : '');
    }
  });
}

setupView();
setupToolbar();
setupKeyin();
listen();
refresh();
