// The page of hst --serve. Everything a person does here is sent as a console line (POST /run) or a click on
// the view (POST /click, which the host turns into LOCATE or ACCEPT); the host answers, and every page hears
// of the change through /events and reloads its state and view.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);

// What the tests read: the state and view last shown.
window.hstPage = { state: null, generation: 0, viewGeneration: 0, window: null, width: 0, height: 0 };

function url(path, params = {}) {
  const q = new URLSearchParams(Object.assign({ token }, params));
  return path + '?' + q.toString();
}

// The dialog whose context menu is up: a context menu lasts until the next action.
let contextFor = null;

async function run(line) {
  const m = /^CONTEXT (\d+) /.exec(line);
  contextFor = m ? Number(m[1]) : null;
  const res = await fetch(url('/run'), { method: 'POST', body: line });
  const answer = await res.json();
  await refresh();
  return answer;
}

// ---- The view: drawn by the host; pan by dragging, zoom with the wheel, a click locates or accepts. A large
// drawing comes as tiles on a grid fixed in the model at each zoom, so that a pan asks again only for tiles
// the browser has not seen.

const TILE = 512;       // the host's tile size, pixels
let viewWindow = null;  // null: fit to the model; else [x1, y1, x2, y2] in the model's units
let shown = null;       // {window: [x0, y0, x1, y1], w, h} of the picture on screen
let viewUrl = null;

function viewParams() {
  const box = $('viewBox');
  const p = { v: $('viewNumber').value || '0', w: Math.max(1, box.clientWidth), h: Math.max(1, box.clientHeight) };
  if (viewWindow) [p.x1, p.y1, p.x2, p.y2] = viewWindow;
  return p;
}

// What is shown: the one picture, or the layer of tiles.
const viewLayer = () => (window.hstPage.state && window.hstPage.state.tiles ? $('tiles') : $('view'));

function showWindow(generation, win, p, tiles) {
  shown = { window: win, w: p.w, h: p.h };
  Object.assign(window.hstPage, { viewGeneration: generation, window: win, width: p.w, height: p.h, tiles });
}

async function loadPicture(generation) {
  const p = viewParams();
  const res = await fetch(url('/view', p));
  if (!res.ok) { $('stError').textContent = (await res.text()).trim(); return; }
  const win = (res.headers.get('X-Window') || '').split(' ').map(Number);
  const blob = await res.blob();
  const next = URL.createObjectURL(blob);
  await new Promise((done) => { const img = $('view'); img.onload = done; img.onerror = done; img.src = next; });
  $('view').style.transform = '';
  if (viewUrl) URL.revokeObjectURL(viewUrl);
  viewUrl = next;
  showWindow(generation, win, p, 0);
}

// The tiles that cover the pane at the zoom nearest its scale, laid where the window puts them: model point
// (x, y) is pane pixel (x * scale + ox, oy - y * scale).
async function loadTiles(generation) {
  const p = viewParams();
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
      loads.push(new Promise((done) => { img.onload = done; img.onerror = done; }));
      img.src = url('/tile', { v: p.v, z: zoom, tx, ty, g: generation });
      layer.append(img);
    }
  }
  await Promise.all(loads);
  $('tiles').replaceWith(layer);
  showWindow(generation, [-ox / scale, (oy - p.h) / scale, (p.w - ox) / scale, oy / scale], p, loads.length);
}

async function loadView(generation) {
  const tiled = Boolean(window.hstPage.state && window.hstPage.state.tiles);
  $('view').hidden = tiled;
  $('tiles').hidden = !tiled;
  await (tiled ? loadTiles(generation) : loadPicture(generation));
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
  box.addEventListener('mouseup', async (e) => {
    if (!down || !shown) return;
    const dx = e.clientX - down.cx, dy = e.clientY - down.cy;
    const start = down;
    down = null;
    if (Math.hypot(dx, dy) < 4) {  // a click: the element there
      const p = Object.assign(viewParams(), { px: start.x, py: start.y });
      [p.x1, p.y1, p.x2, p.y2] = shown.window;  // the transform of the picture clicked
      await fetch(url('/click', p), { method: 'POST' });
      await refresh();
      return;
    }
    const [ax, ay] = toModel(0, 0), [bx, by] = toModel(dx, dy);
    const [x0, y0, x1, y1] = shown.window;
    viewWindow = [x0 - (bx - ax), y0 - (by - ay), x1 - (bx - ax), y1 - (by - ay)];
    await loadView(window.hstPage.generation);
  });
  box.addEventListener('wheel', async (e) => {
    e.preventDefault();
    if (!shown) return;
    const f = e.deltaY > 0 ? 1.25 : 0.8;
    const m = at(e);
    const [mx, my] = toModel(m.x, m.y);
    const [x0, y0, x1, y1] = shown.window;
    viewWindow = [mx + (x0 - mx) * f, my + (y0 - my) * f, mx + (x1 - mx) * f, my + (y1 - my) * f];
    await loadView(window.hstPage.generation);
  }, { passive: false });
  $('fit').onclick = () => { viewWindow = null; loadView(window.hstPage.generation); };
  $('viewNumber').onchange = () => loadView(window.hstPage.generation);
  window.addEventListener('resize', () => loadView(window.hstPage.generation));
}

// ---- Dialogs: one panel each, every item kind, every action a console line.

function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'class') e.className = v; else if (k in e) e[k] = v; else e.setAttribute(k, v);
  }
  for (const c of children) if (c != null) e.append(c);
  return e;
}

function menuList(d, index, entries) {
  return el('ul', {}, ...entries.map((m) => {
    const li = el('li', { 'data-value': m.value }, m.label);
    li.onclick = (e) => { e.stopPropagation(); run(`MENU ${d} ${index} ${m.value}`); };
    return li;
  }));
}

function listItem(d, it) {
  const rows = el('div', { class: 'rows', 'data-key': `${d}-${it.index}` });
  const selected = it.rows.map((r, i) => (r.selected ? i : -1)).filter((i) => i >= 0);
  it.rows.forEach((r, i) => {
    const row = el('div', { class: 'row' + (r.selected ? ' selected' : ''), 'data-row': i },
      ...r.cells.map((c) => el('span', {}, c)));
    row.onclick = (e) => {
      if (!it.enabled) return;
      if (e.ctrlKey || e.metaKey) {  // add or take away one row; the row clicked is the last
        const rest = selected.filter((s) => s !== i);
        const rowsNow = r.selected ? rest : rest.concat([i]);
        run(`SELECT ${d} ${it.index} ${rowsNow.join(' ')}`.trim());
      } else if (e.shiftKey && it.lastRow >= 0) {
        const lo = Math.min(it.lastRow, i), hi = Math.max(it.lastRow, i), range = [];
        for (let k = lo; k <= hi; ++k) if (k !== i) range.push(k);
        run(`SELECT ${d} ${it.index} ${range.concat([i]).join(' ')}`);
      } else if (e.detail !== 2) {
        run(`CLICK ${d} ${it.index} ${i}`);
      }
    };
    row.ondblclick = () => { if (it.enabled) run(`CLICK ${d} ${it.index} ${i} 2`); };
    rows.append(row);
  });
  return [el('div', {}, it.label), rows];
}

function itemElement(dlg, it) {
  const d = dlg.id, i = it.index, disabled = !it.enabled;
  const parts = [];
  let kind = '';
  switch (it.type) {
    case 'lBox':
    case 'lvLs':
      kind = 'list';
      parts.push(...listItem(d, it));
      break;
    case 'tBtn': {
      const box = el('input', { type: 'checkbox', checked: it.value === 1, disabled });
      box.onchange = () => run(`TOGGLE ${d} ${i}`);
      parts.push(el('label', {}, box, ' ', it.label));
      break;
    }
    case 'oBtn': {
      const sel = el('select', { disabled }, ...(it.options || []).map((o) =>
        el('option', { value: o.value, selected: o.value === it.value }, o.label)));
      sel.onchange = () => run(`VALUE ${d} ${i} ${sel.value}`);
      parts.push(it.label, sel);
      break;
    }
    case 'cmBx': {
      if (it.iconRgb) parts.push(el('span', { class: 'swatch', title: `colour ${it.icon}`, style: `background:${it.iconRgb}` }));
      parts.push(it.label);
      if ((it.options || []).length) {
        const sel = el('select', { disabled }, el('option', { value: '' }, ''), ...it.options.map((o) =>
          el('option', { value: o.value, selected: o.value === it.value }, o.label)));
        sel.onchange = () => sel.value !== '' && run(`VALUE ${d} ${i} ${sel.value}`);
        parts.push(sel);
      }
      const input = el('input', { value: it.text || '', size: 8, disabled });
      input.onchange = () => run(`TYPEIN ${d} ${i} ${input.value}`);
      parts.push(input);
      break;
    }
    case 'dTxt': {
      const input = el('input', { value: it.text || '', size: 14, disabled });
      input.onchange = () => run(`TYPEIN ${d} ${i} ${input.value}`);
      parts.push(it.label, input);
      break;
    }
    case 'pBtn': {
      const b = el('button', { type: 'button', disabled }, it.label);
      b.onclick = () => run(`PRESS ${d} ${i}`);
      parts.push(b);
      break;
    }
    case 'pMen': {
      kind = 'menu';
      const b = el('button', { type: 'button', disabled }, (it.label || 'Menu') + ' \u25be');
      const list = menuList(d, i, it.entries || []);
      list.hidden = true;
      b.onclick = () => { list.hidden = !list.hidden; };
      parts.push(b, list);
      break;
    }
    default:
      kind = 'label';
      parts.push(el('span', {}, it.label), it.text != null ? el('span', {}, ' ' + it.text) : null);
  }
  const box = el('div', {
    class: `item ${kind}${disabled ? ' disabled' : ''}${it.focus ? ' focus' : ''}`,
    'data-index': i, 'data-type': it.type, 'data-id': it.id,
  }, ...parts);
  box.oncontextmenu = (e) => { e.preventDefault(); run(`CONTEXT ${d} ${i}`); };
  return box;
}

function dialogElement(dlg) {
  const close = (code, text, title) => {
    const b = el('button', { type: 'button', title }, text);
    b.onclick = () => run(`CLOSE ${dlg.id} ${code}`);
    return b;
  };
  const items = el('div', { class: 'items' });
  for (const it of dlg.items) items.append(itemElement(dlg, it));
  if (dlg.popup != null && contextFor === dlg.id) {  // the context menu a hook popped up
    const it = dlg.items[dlg.popup];
    items.prepend(el('div', { class: 'popup menu' }, `${it.label || 'Menu'}:`, menuList(dlg.id, dlg.popup, it.entries || [])));
  }
  return el('div', { class: 'dialog', 'data-dialog': dlg.id },
    el('h3', {}, el('span', {}, `${dlg.title} (${dlg.id})`), close(1, 'OK', 'close with OK'),
      close(2, 'Cancel', 'close with Cancel'), close(4, '\u00d7', 'close the window')),
    items);
}

function showDialogs(dialogs) {
  const pane = $('dialogs');
  const scroll = {};
  pane.querySelectorAll('.rows').forEach((r) => { scroll[r.dataset.key] = r.scrollTop; });
  pane.replaceChildren(...dialogs.map(dialogElement));
  pane.querySelectorAll('.rows').forEach((r) => { r.scrollTop = scroll[r.dataset.key] || 0; });
}

// ---- Status area, message center, message boxes and file dialogs, transcript.

function showStatus(s) {
  $('stMessage').textContent = s.status.message;
  $('stCommand').textContent = s.status.command;
  $('stPrompt').textContent = s.status.prompt;
  $('stError').textContent = s.status.error;
  $('center').replaceChildren(...s.center.slice().reverse().map((c) => el('div', {}, c)));
  $('counts').textContent = `${s.elements} elements, ${s.selected} selected` + (s.toolAccepts ? ', a tool takes data points' : '');
  const replies = [['Yes', 4], ['No', 5], ['OK', 1], ['Cancel', 2]].map(([t, r]) => {
    const b = el('button', { type: 'button' }, t);
    b.onclick = () => run(`REPLY ${r}`);
    return b;
  });
  const file = el('input', { placeholder: 'path', size: 16 });
  const fileOk = el('button', { type: 'button' }, 'Use');
  fileOk.onclick = () => file.value && run(`FILE ${file.value}`);
  const fileCancel = el('button', { type: 'button' }, 'Cancel');
  fileCancel.onclick = () => run('FILE CANCEL');
  $('alerts').replaceChildren(
    ...s.alerts.map((a) => el('div', { class: 'alert' }, `message box: ${a.text} (reply ${a.reply})`)),
    el('div', {}, `next message box (${s.repliesQueued} queued): `, ...replies),
    el('div', {}, 'next file dialog: ', file, fileOk, fileCancel));
  const t = $('transcript');
  t.replaceChildren(...s.lines.map((l) => el('div', { class: l.kind }, (l.kind === 'in' ? '> ' : '') + l.text)));
  t.scrollTop = t.scrollHeight;
  const views = $('viewNumber');
  const wanted = s.views.map((v) => String(v.view)).join(',');
  if (views.dataset.views !== wanted) {
    const keep = views.value || '0';
    views.replaceChildren(...s.views.map((v) => el('option', { value: v.view }, String(v.view))));
    views.value = keep;
    views.dataset.views = wanted;
  }
  $('words').replaceChildren(...s.words.map((w) => el('option', { value: w })));
}

let refreshing = null, again = false;
async function refresh() {
  if (refreshing) { again = true; return refreshing; }
  refreshing = (async () => {
    do {
      again = false;
      const s = await (await fetch(url('/state'))).json();
      window.hstPage.state = s;
      showDialogs(s.dialogs);
      showStatus(s);
      await loadView(s.generation);
      window.hstPage.generation = s.generation;
    } while (again);
  })();
  try { await refreshing; } finally { refreshing = null; }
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
setupKeyin();
refresh();
new EventSource(url('/events')).addEventListener('change', (e) => {
  if (Number(e.data) !== window.hstPage.generation) refresh();
});
