// The soft front panel's page: talks to `tovar panel` over its JSON interface.
"use strict";

const TOKEN = new URLSearchParams(location.search).get("token") || "";
const WAVEFORMS = ["sine", "square", "triangle", "ramp-up", "ramp-down", "dc", "noise"];
// Controls of a channel: the state field and its unit when the reference is missing.
const FIELDS = [
  { key: "frequency", unit: "Hz" },
  { key: "amplitude", unit: "Vpp" },
  { key: "offset", unit: "V" },
  { key: "phase", unit: "degrees" },
];
const COLOURS = ["#1f6fb2", "#c0392b", "#27ae60", "#8e44ad", "#d68910", "#16a085", "#7f8c8d", "#2c3e50"];

const $ = (id) => document.getElementById(id);
const stats = { loadMs: 0, capturePolls: 0, captureRedraws: 0, pollMsTotal: 0 };
window.panelStats = stats;

let state = { session: false };
let lastUpload = null;
let captureVersion = -1;
let traceAfter = 0;
let attributesShown = false;

function el(tag, props, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props || {});
  for (const c of children) e.append(c);
  return e;
}

// ---------------------------------------------------------------- requests

async function api(method, path, body, type) {
  const headers = { "X-Tovar-Token": TOKEN };
  let payload;
  if (body !== undefined) {
    headers["Content-Type"] = type || "application/json";
    payload = type ? body : JSON.stringify(body);
  }
  const response = await fetch(path, { method, headers, body: payload, cache: "no-store" });
  let data = {};
  try {
    data = await response.json();
  } catch (e) {
    data = { error: "HTTP " + response.status };
  }
  if (!response.ok) {
    const error = new Error(data.error || "HTTP " + response.status);
    error.detail = data;
    throw error;
  }
  return data;
}

function showError(e) {
  const box = $("error");
  const d = e.detail || {};
  box.textContent = d.description ? `${e.message}` : e.message;
  box.dataset.status = d.status || "";
  box.hidden = false;
}

function showWarning(text) {
  $("warning").textContent = text ? "Warning: " + text : "";
  $("warning").hidden = !text;
}

async function act(fn) {
  try {
    $("error").hidden = true;
    const result = await fn();
    if (result && "warning" in result) showWarning(result.warning);
    return result;
  } catch (e) {
    showError(e);
    // The instrument keeps its previous state: show it again.
    await refreshState().catch(() => {});
    return null;
  }
}

// ---------------------------------------------------------------- reference

// Unit, range and description of a channel control on the session's model, from the
// installed reference (the server resolves them); the unit alone without it.
function control(field) {
  const c = (state.controls || {})[field.key] || {};
  return { unit: c.unit && c.unit !== "none" ? c.unit : field.unit, range: c.range || null, description: c.description || "" };
}

// ---------------------------------------------------------------- formatting

function si(value, unit) {
  if (value === null || value === undefined || !isFinite(value)) return "–";
  if (value === 0) return `0 ${unit}`;
  const a = Math.abs(value);
  const prefixes = [[1e9, "G"], [1e6, "M"], [1e3, "k"], [1, ""], [1e-3, "m"], [1e-6, "µ"]];
  for (const [scale, p] of prefixes) {
    if (a >= scale || scale === 1e-6) {
      return `${(value / scale).toPrecision(4).replace(/\.?0+$/, "")} ${p}${unit}`;
    }
  }
  return `${value} ${unit}`;
}

// ---------------------------------------------------------------- session

async function loadDevices() {
  const data = await api("GET", "/api/devices");
  const select = $("device");
  select.replaceChildren(el("option", { value: "", textContent: "(type a resource)" }));
  for (const d of data.devices) {
    const label = d.resource + (d.model ? ` – ${d.model}` : "") + (d.simulated ? " (simulated)" : "");
    select.append(el("option", { value: d.resource, textContent: label }));
  }
}

async function openSession(event) {
  event.preventDefault();
  const result = await act(() =>
    api("POST", "/api/session/open", {
      resource: $("resource").value,
      options: $("options").value,
      language: $("language").value,
    })
  );
  if (result) {
    captureVersion = -1;
    attributesShown = false;
    render(result);
  }
}

async function closeSession() {
  const result = await act(() => api("POST", "/api/session/close", {}));
  if (result) render(result);
}

async function refreshState() {
  render(await api("GET", "/api/state"));
}

// ---------------------------------------------------------------- channels

function channelControls(ch) {
  const box = el("div", { className: "channel" });
  box.dataset.channel = ch.name;
  box.append(el("h3", { textContent: "Channel " + ch.name }));
  const waveform = el("select", { className: "waveform" });
  for (const w of WAVEFORMS) waveform.append(el("option", { value: w, textContent: w, selected: w === ch.waveform }));
  const enabled = el("input", { type: "checkbox", className: "enabled", checked: ch.enabled });
  box.append(
    el("span", { className: "field" }, el("label", {}, "Waveform ", waveform)),
    el("span", { className: "field" }, el("label", {}, enabled, " output enabled"))
  );
  const row = el("div");
  for (const f of FIELDS) {
    const { unit, range, description } = control(f);
    const input = el("input", { type: "number", step: "any", className: f.key, value: ch[f.key] ?? "", title: description });
    const hint = range ? `${si(range.min, unit)} … ${si(range.max, unit)}` : "range: not in the reference";
    row.append(
      el("span", { className: "field" },
        el("label", {}, `${f.key} (${unit}) `, input),
        el("span", { className: "range", textContent: hint }))
    );
  }
  const apply = el("button", { type: "button", className: "apply", textContent: "Apply" });
  apply.addEventListener("click", async () => {
    const body = { channel: ch.name, mode: "function", waveform: waveform.value, enabled: enabled.checked };
    for (const f of FIELDS) {
      const v = box.querySelector("input." + f.key).value;
      if (v !== "") body[f.key] = Number(v);
    }
    const result = await act(() => api("POST", "/api/channel", body));
    if (result) render(result);
  });
  row.append(apply);
  box.append(row);

  // Arbitrary waveform or sequence on this channel.
  const arbRow = el("div", { className: "row" });
  const source = el("select", { className: "arb-source" });
  for (const w of state.waveforms || []) {
    source.append(el("option", { value: "w" + w.handle, textContent: `waveform ${w.handle} (${w.name})` }));
  }
  for (const s of state.sequences || []) {
    source.append(el("option", { value: "s" + s.handle, textContent: `sequence ${s.handle}` }));
  }
  const gain = el("input", { type: "number", step: "any", className: "arb-gain", value: ch.arbGain ?? 1 });
  const offset = el("input", { type: "number", step: "any", className: "arb-offset", value: ch.arbOffset ?? 0 });
  const use = el("button", { type: "button", textContent: "Play on this channel", disabled: source.options.length === 0 });
  use.addEventListener("click", async () => {
    const body = { channel: ch.name, gain: Number(gain.value), offset: Number(offset.value) };
    const v = source.value;
    body[v[0] === "w" ? "arbWaveform" : "arbSequence"] = Number(v.slice(1));
    body.mode = v[0] === "w" ? "arb" : "sequence";
    const result = await act(() => api("POST", "/api/channel", body));
    if (result) render(result);
  });
  arbRow.append(
    el("label", {}, "Arbitrary ", source),
    el("label", {}, "gain ", gain),
    el("label", {}, "offset (V) ", offset),
    use
  );
  box.append(arbRow);
  return box;
}

function render(s) {
  state = s;
  const open = !!s.session;
  for (const id of ["channels-section", "arb-section", "output-section", "attributes-section"]) $(id).hidden = !open;
  $("close").disabled = !open;
  if (!$("resource").value && s.defaults) $("resource").value = s.defaults.resource;
  if (!$("options").value && s.defaults) $("options").value = s.defaults.options;
  if ([...$("device").options].some((o) => o.value === $("resource").value)) $("device").value = $("resource").value;
  $("trace-enabled").checked = !!s.traceEnabled;
  if (!open) {
    $("status").textContent = "no session";
    $("session-info").textContent = "";
    return;
  }
  $("status").textContent = `${s.resource} · ${s.model || "model unknown"} · ${s.generating ? "generating" : "idle"}`;
  $("session-info").title = "Option string as opened: " + s.effectiveOptions;
  $("session-info").textContent = `Open: ${s.resource}, options "${s.options}", language ${s.language}, ` +
    `sample rate ${si(s.sampleRate, "S/s")}`;
  $("reference-note").textContent = s.reference
    ? `Units and ranges of the ${s.model} from the driver's reference; the instrument checks every value.`
    : `No reference (${s.referenceNote}): ranges are not shown; the instrument still checks every value.`;
  const channels = $("channels");
  channels.replaceChildren(...s.channels.map(channelControls));
  $("generation").textContent = (s.generating ? "generating" : "idle") + `, output mode: ${s.mode}`;
  $("initiate").disabled = false;
  $("abort").disabled = !s.generating;

  const attrChannel = $("attr-channel");
  const chosen = attrChannel.value;
  attrChannel.replaceChildren(...s.channels.map((c) => el("option", { value: c.name, textContent: c.name, selected: c.name === chosen })));

  $("waveforms").tBodies[0].replaceChildren(
    ...s.waveforms.map((w) => el("tr", {}, el("td", { textContent: w.handle }), el("td", { textContent: w.name }), el("td", { textContent: w.samples })))
  );
  $("sequences").tBodies[0].replaceChildren(
    ...s.sequences.map((q) => el("tr", {}, el("td", { textContent: q.handle }),
      el("td", { textContent: q.steps.map((st) => `${st.waveform}×${st.loops}`).join(", ") })))
  );
  for (const select of document.querySelectorAll("#steps select")) fillWaveformSelect(select);
  if (s.generating) pollCapture();
  if (!attributesShown) {
    attributesShown = true;
    loadAttributes();
  }
}

// ---------------------------------------------------------------- arbitrary waveforms

async function uploadFile() {
  const file = $("arb-file").files[0];
  if (!file) return;
  const bytes = await file.arrayBuffer();
  const result = await act(() =>
    api("POST", "/api/arb/upload?name=" + encodeURIComponent(file.name), bytes, "application/octet-stream")
  );
  lastUpload = result;
  $("arb-download").disabled = !result;
  if (!result) {
    $("arb-info").textContent = "";
    clearCanvas($("arb-plot"));
    return;
  }
  $("arb-info").textContent = `${result.name}: ${result.samples} samples` +
    (result.sampleRate ? `, ${si(result.sampleRate, "S/s")}` : "");
  plotLines($("arb-plot"), [{ values: result.preview, colour: COLOURS[0] }], {
    xStep: result.step, xUnit: "samples", yLabel: "sample", yMin: -1, yMax: 1,
  });
}

async function downloadUpload() {
  if (!lastUpload) return;
  const result = await act(() => api("POST", "/api/arb/download", { upload: lastUpload.upload }));
  if (result) render(result);
}

function fillWaveformSelect(select) {
  const chosen = select.value;
  select.replaceChildren(...(state.waveforms || []).map((w) =>
    el("option", { value: w.handle, textContent: `${w.handle} (${w.name})`, selected: String(w.handle) === chosen })));
}

function addStep() {
  const select = el("select", { className: "step-waveform" });
  fillWaveformSelect(select);
  const loops = el("input", { type: "number", min: 1, value: 1, className: "step-loops" });
  const remove = el("button", { type: "button", textContent: "×" });
  const row = el("div", { className: "row" }, el("label", {}, "Waveform ", select), el("label", {}, "loops ", loops), remove);
  remove.addEventListener("click", () => row.remove());
  $("steps").append(row);
}

async function createSequence() {
  const steps = [...$("steps").children].map((row) => ({
    waveform: Number(row.querySelector(".step-waveform").value),
    loops: Number(row.querySelector(".step-loops").value),
  }));
  const result = await act(() => api("POST", "/api/sequence", { steps }));
  if (result) render(result);
}

// ---------------------------------------------------------------- generation and plots

async function initiate() {
  const result = await act(() => api("POST", "/api/initiate", {}));
  if (result) {
    render(result);
    pollCapture();
  }
}

async function abortGeneration() {
  const result = await act(() => api("POST", "/api/abort", {}));
  if (result) render(result);
}

function clearCanvas(canvas) {
  canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
}

// Lines on a canvas with a frame and labelled extremes. series: [{values, colour}].
function plotLines(canvas, series, o) {
  const g = canvas.getContext("2d");
  const w = canvas.width, h = canvas.height, left = 60, bottom = 24, top = 8, right = 10;
  g.clearRect(0, 0, w, h);
  let min = o.yMin ?? Infinity, max = o.yMax ?? -Infinity, n = 0;
  for (const s of series) {
    n = Math.max(n, s.values.length);
    for (const v of s.values) { if (v < min) min = v; if (v > max) max = v; }
  }
  if (!isFinite(min) || n < 2) return;
  if (o.floorBelowTop) min = Math.max(min, max - o.floorBelowTop);
  if (max - min < 1e-12) { max += 0.5; min -= 0.5; }
  const x = (i) => left + (i / (n - 1)) * (w - left - right);
  const y = (v) => top + (1 - (v - min) / (max - min)) * (h - top - bottom);
  g.strokeStyle = "#c8cdd3";
  g.strokeRect(left, top, w - left - right, h - top - bottom);
  g.fillStyle = "#444";
  g.font = "11px sans-serif";
  g.fillText(o.yFormat ? o.yFormat(max) : max.toPrecision(3), 2, top + 10);
  g.fillText(o.yFormat ? o.yFormat(min) : min.toPrecision(3), 2, h - bottom);
  g.fillText(o.xFormat ? o.xFormat(0) : "0", left, h - 6);
  const end = o.xFormat ? o.xFormat((n - 1) * (o.xStep || 1)) : `${(n - 1) * (o.xStep || 1)} ${o.xUnit || ""}`;
  g.fillText(end, w - right - g.measureText(end).width, h - 6);
  for (const s of series) {
    g.strokeStyle = s.colour;
    g.beginPath();
    s.values.forEach((v, i) => {
      const py = y(Math.max(min, v));
      if (i) g.lineTo(x(i), py);
      else g.moveTo(x(i), py);
    });
    g.stroke();
  }
}

let pollTimer = null;
async function pollCapture() {
  if (pollTimer) return;
  const tick = async () => {
    const started = performance.now();
    let data = null;
    try {
      data = await api("GET", "/api/capture?known=" + captureVersion);
    } catch (e) {
      pollTimer = null;
      return;
    }
    stats.capturePolls += 1;
    stats.pollMsTotal += performance.now() - started;
    if (data.available && data.version !== captureVersion) {
      captureVersion = data.version;
      drawCapture(data);
    }
    if (data.generating && state.session) {
      pollTimer = setTimeout(tick, 250);
    } else {
      pollTimer = null;
    }
  };
  pollTimer = setTimeout(tick, 0);
}

function drawCapture(data) {
  stats.captureRedraws += 1;
  const enabled = new Set((state.channels || []).filter((c) => c.enabled).map((c) => c.name));
  const shown = data.channels.filter((c) => enabled.has(c.name));
  const list = shown.length ? shown : data.channels.slice(0, 1);
  const dt = 1 / data.sampleRate;
  plotLines($("time-plot"), list.map((c, i) => ({ values: c.time, colour: COLOURS[i % COLOURS.length] })), {
    xFormat: (i) => si(i * dt, "s"), yFormat: (v) => si(v, "V"),
  });
  plotLines($("spectrum-plot"), list.map((c, i) => ({ values: c.spectrumDb, colour: COLOURS[i % COLOURS.length] })), {
    xFormat: (i) => si(i * list[0].binHz, "Hz"), yFormat: (v) => (Math.round(v) || 0) + " dBV", floorBelowTop: 160,
  });
  const measured = $("measured");
  measured.replaceChildren();
  for (const c of list) {
    const text = `Channel ${c.name}: ${c.frequency > 0 ? si(c.frequency, "Hz") : "no tone"}, ${si(c.peakToPeak, "Vpp")}`;
    const line = el("span", { className: "measurement", textContent: text });
    line.dataset.channel = c.name;
    line.dataset.frequency = c.frequency;
    line.dataset.peakToPeak = c.peakToPeak;
    measured.append(line, el("br"));
  }
  measured.append(el("span", { className: "hint", textContent: `capture: ${data.length} samples at ${si(data.sampleRate, "S/s")}` }));
}

// ---------------------------------------------------------------- attributes

async function loadAttributes() {
  const data = await act(() => api("GET", "/api/attributes?channel=" + encodeURIComponent($("attr-channel").value)));
  const body = $("attributes").tBodies[0];
  if (!data) return;
  if (!data.reference) {
    body.replaceChildren(el("tr", {}, el("td", { colSpan: 6, textContent: "No attribute reference: " + data.note })));
    return;
  }
  body.replaceChildren(...data.attributes.map(attributeRow));
}

function valueName(a, value) {
  const v = (a.values || []).find((x) => x.value === value);
  return v ? `${v.name} (${value})` : String(value);
}

function attributeRow(a) {
  const valueCell = el("td");
  const shown = a.error ? "(" + a.error + ")" : a.value === undefined ? "" : valueName(a, a.value);
  if (a.access === "read-only") {
    valueCell.textContent = shown;
  } else {
    let input;
    if (a.type === "ViBoolean") {
      input = el("input", { type: "checkbox", checked: a.value === true });
    } else if (a.values && a.values.length) {
      input = el("select");
      for (const v of a.values) input.append(el("option", { value: v.value, textContent: v.name, selected: v.value === a.value }));
    } else {
      input = el("input", { value: a.value === undefined ? "" : String(a.value) });
    }
    input.className = "attr-value";
    const set = el("button", { type: "button", textContent: "Set" });
    set.addEventListener("click", async () => {
      let v = a.type === "ViBoolean" ? input.checked : input.value;
      if (a.type !== "ViBoolean" && a.type !== "ViString") v = Number(v);
      const result = await act(() => api("POST", "/api/attribute", { name: a.name, channel: $("attr-channel").value, value: v }));
      if (result) loadAttributes();
    });
    valueCell.append(input, set);
    if (a.error) valueCell.append(el("div", { className: "hint", textContent: a.error }));
  }
  const range = a.range ? `${si(a.range.min, a.unit === "none" ? "" : a.unit)} … ${si(a.range.max, a.unit === "none" ? "" : a.unit)}` : "";
  const row = el("tr", {}, el("td", { textContent: a.name }), valueCell, el("td", { textContent: a.unit }),
    el("td", { textContent: range }), el("td", { textContent: a.access }), el("td", { textContent: a.description }));
  row.dataset.attribute = a.name;
  return row;
}

// ---------------------------------------------------------------- trace

async function pollTrace() {
  try {
    const data = await api("GET", "/api/trace?after=" + traceAfter);
    $("trace-enabled").checked = data.enabled;
    const body = $("trace").tBodies[0];
    for (const r of data.records) {
      traceAfter = r.number;
      const row = el("tr", {}, el("td", { textContent: r.number }), el("td", { textContent: r.function }),
        el("td", { textContent: r.params }), el("td", { textContent: r.returns }),
        el("td", { textContent: r.status, className: r.ok ? "" : "failed" }),
        el("td", { textContent: r.durationUs.toFixed(1) }));
      body.prepend(row);
    }
    while (body.rows.length > 500) body.deleteRow(-1);
  } catch (e) {
    // The next poll tries again.
  }
  setTimeout(pollTrace, 1000);
}

async function setTrace() {
  await act(() => api("POST", "/api/trace", { enabled: $("trace-enabled").checked }));
}

// ---------------------------------------------------------------- start

async function start() {
  $("session-form").addEventListener("submit", openSession);
  $("close").addEventListener("click", closeSession);
  $("device").addEventListener("change", () => {
    if ($("device").value) $("resource").value = $("device").value;
  });
  $("initiate").addEventListener("click", initiate);
  $("abort").addEventListener("click", abortGeneration);
  $("arb-file").addEventListener("change", uploadFile);
  $("arb-download").addEventListener("click", downloadUpload);
  $("add-step").addEventListener("click", addStep);
  $("create-sequence").addEventListener("click", createSequence);
  $("attr-refresh").addEventListener("click", loadAttributes);
  $("attr-channel").addEventListener("change", loadAttributes);
  $("trace-enabled").addEventListener("change", setTrace);
  try {
    await loadDevices();
    await refreshState();
  } catch (e) {
    showError(e);
  }
  pollTrace();
  stats.loadMs = performance.now();
  document.body.dataset.ready = "1";
}

start();
