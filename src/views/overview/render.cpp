// The page: header, topology drawing, health table, timelines and links,
// written as one string. Everything the page needs is inside it; a content
// security policy forbids the browser to load anything from elsewhere.
#include "health.h"
#include "htmltext.h"
#include "layout.h"
#include "overview.h"
#include "pagescript.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <unordered_map>

namespace kv::overview {

// Turns an OverviewModel into one HTML page held in a string. RenderOverview builds a Page, whose
// constructor rates every node and indexes the tree, and Render then calls the section writers in
// page order, each appending to m_out. Text escapes what it appends and Raw does not, so text from
// the model goes through Text, and markup and numbers through Raw. The two scripts find their
// elements by id and read data attributes and JSON that Topology, HealthTable and TimelineSection
// write. Those names and formats must change on both sides together, and the scripts must come
// after the elements they look up.
const char* NodeTypeName(std::uint8_t byType)
{
    switch (byType) {
    case kRouter:
        return "Radio router";
    case kRadioProbe:
        return "Radio probe";
    case kEthernetProbe:
        return "Ethernet probe";
    case kConverter:
        return "Converter";
    case kExtender:
        return "Extender";
    case kDrivercabUnit:
        return "Driver-cab unit";
    // Any other byte shares this name, so Header adds the number in brackets to tell such types
    // apart.
    default:
        return "Undefined type";
    }
}

namespace {

// The style sheet writes the labels' size out.
static_assert(kLabelPx == 12);

// Both arrays are indexed by a node's worst health cast to int, so their order must follow that
// enumeration from best to worst. These class names are also used by the style sheet, and the
// page's script turns crit into 2, warn into 1 and anything else into 0.
const char* const kSeverityClass[] = {"ok", "warn", "crit"};
// The words shown to the reader for the same three indices: in the tooltips, in the health table
// and on the label of a folded box.
const char* const kSeverityText[] = {"ok", "attention", "critical"};

// One letter in the drawing's boxes for the node type.
char TypeLetter(std::uint8_t byType)
{
    // The paragraph above the drawing explains these letters in fixed text, so a new type needs
    // its letter there as well.
    switch (byType) {
    case kRouter:
        return 'R';
    case kRadioProbe:
        return 'P';
    case kEthernetProbe:
        return 'E';
    case kConverter:
        return 'C';
    case kExtender:
        return 'X';
    case kDrivercabUnit:
        return 'D';
    default:
        return '?';
    }
}

// The wide parameter takes signed counts as well as unsigned 32-bit serial numbers without
// wrapping them. The result holds digits and perhaps a minus sign, which is why callers hand it to
// Raw unescaped.
std::string Num(long long v)
{
    return std::to_string(v);
}

// The page's timeline: its script, and the text of the export made safe
// inside a JSON string within a script element.
constexpr const char* kTimelineScript = R"JS((function () {
  'use strict';
  var started = performance.now();
  var data = JSON.parse(document.getElementById('tl-data').textContent);
  var cv = document.getElementById('tl-canvas');
  var ctx = cv.getContext('2d');
  var list = document.getElementById('tl-list');
  var rangeText = document.getElementById('tl-range');
  var DAY = 86400, LEFT = 96, TOP = 40, LANE = 30;
  var lanes = data.lanes.map(function (l) {
    var d = [], c = [], day = 0;
    for (var i = 0; i < l.days.length; i += 2) { day += l.days[i]; d.push(day); c.push(l.days[i + 1]); }
    return { name: l.name, day: d, cnt: c };
  });
  var recs = data.records;
  var recT = recs.map(function (r) { return r[0]; });
  var d0 = data.detail[0], d1 = data.detail[1], from = data.detail[2];
  // A first listed day listed from a later second: per lane, its records
  // listed, the rest of its count shown as a count.
  var partial = from > d0 * DAY, listed = lanes.map(function () { return 0; });
  recs.forEach(function (r) { if (Math.floor(r[0] / DAY) === d0) listed[r[1]]++; });
  var first = Infinity, last = -Infinity;
  lanes.forEach(function (l) {
    if (l.day.length) { first = Math.min(first, l.day[0]); last = Math.max(last, l.day[l.day.length - 1]); }
  });
  if (first === Infinity) { cv.style.display = 'none'; return; }
  var spanA = first * DAY, spanB = (last + 1) * DAY;
  var end = data.end;
  var v0, v1, bins = [], binW = DAY, binStart = 0;
  var STEPS = [60, 300, 900, 1800, 3600, 3 * 3600, 6 * 3600, 12 * 3600, DAY, 7 * DAY,
    30.436875 * DAY, 91.310625 * DAY, 365.2425 * DAY, 730.485 * DAY, 1826.2125 * DAY];
  function lowerBound(a, x) {
    var lo = 0, hi = a.length;
    while (lo < hi) { var m = (lo + hi) >> 1; if (a[m] < x) lo = m + 1; else hi = m; }
    return lo;
  }
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function dateText(t, withTime) {
    var d = new Date(t * 1000);
    var s = d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate());
    return withTime ? s + ' ' + pad(d.getUTCHours()) + ':' + pad(d.getUTCMinutes()) + ':' + pad(d.getUTCSeconds()) : s;
  }
  function width() { return cv.width - LEFT - 10; }
  function xOf(t) { return LEFT + (t - v0) / (v1 - v0) * width(); }
  function detailed(day) { return day > d0 && day <= d1 || (day === d0 && !partial); }
  // Counts per bin and lane for the view; bins finer than a day take the
  // listed records where the page has them and the day's count elsewhere.
  function rebin() {
    var want = (v1 - v0) / (width() / 5);
    binW = STEPS[STEPS.length - 1];
    for (var i = 0; i < STEPS.length; i++) if (STEPS[i] >= want) { binW = STEPS[i]; break; }
    binStart = Math.floor(v0 / binW) * binW;
    var n = Math.ceil((v1 - binStart) / binW);
    bins = lanes.map(function () { return []; });
    lanes.forEach(function (l, k) {
      var b = bins[k];
      var i0 = lowerBound(l.day, Math.floor(v0 / DAY) - 1), i1 = lowerBound(l.day, Math.ceil(v1 / DAY) + 1);
      for (var i = i0; i < i1; i++) {
        var day = l.day[i];
        if (binW < DAY && detailed(day)) continue;
        if (binW < DAY && partial && day === d0) {
          if (l.cnt[i] > listed[k]) b.push({ a: day * DAY, b: from, n: l.cnt[i] - listed[k], dayOnly: true });
        } else if (binW < DAY) {
          b.push({ a: day * DAY, b: (day + 1) * DAY, n: l.cnt[i], dayOnly: true });
        } else {
          var j = Math.floor((day * DAY - binStart) / binW);
          var last = b[b.length - 1];
          if (last && last.j === j) last.n += l.cnt[i];
          else b.push({ j: j, a: binStart + j * binW, b: binStart + (j + 1) * binW, n: l.cnt[i] });
        }
      }
    });
    if (binW < DAY) {
      var r0 = lowerBound(recT, binStart), r1 = lowerBound(recT, binStart + n * binW);
      var at = lanes.map(function () { return {}; });
      for (var r = r0; r < r1; r++) {
        var k = recs[r][1], j = Math.floor((recs[r][0] - binStart) / binW);
        var e = at[k][j];
        if (!e) { e = at[k][j] = { j: j, a: binStart + j * binW, b: binStart + (j + 1) * binW, n: 0 }; bins[k].push(e); }
        e.n++;
      }
    }
  }
  // Calendar ticks: a step of at least 90 pixels, labels as fine as it.
  var TICKS = [[60, 'm', 1], [300, 'm', 5], [900, 'm', 15], [1800, 'm', 30], [3600, 'h', 1],
    [3 * 3600, 'h', 3], [6 * 3600, 'h', 6], [12 * 3600, 'h', 12], [DAY, 'd', 1], [2 * DAY, 'd', 2],
    [7 * DAY, 'd', 7], [30 * DAY, 'M', 1], [91 * DAY, 'M', 3], [182 * DAY, 'M', 6],
    [365 * DAY, 'y', 1], [730 * DAY, 'y', 2], [1826 * DAY, 'y', 5], [3652 * DAY, 'y', 10]];
  function ticks() {
    var per = (v1 - v0) / width() * 90, tk = TICKS[TICKS.length - 1];
    for (var i = 0; i < TICKS.length; i++) if (TICKS[i][0] >= per) { tk = TICKS[i]; break; }
    var out = [], unit = tk[1], n = tk[2], d = new Date(v0 * 1000), t;
    if (unit === 'y' || unit === 'M') {
      var y = d.getUTCFullYear(), mo = unit === 'y' ? 0 : d.getUTCMonth() - d.getUTCMonth() % n;
      if (unit === 'y') y -= y % n;
      for (;;) {
        t = Date.UTC(y, mo, 1) / 1000;
        if (t > v1) break;
        if (t >= v0) out.push([t, unit === 'y' ? String(y) : y + '-' + pad(mo + 1)]);
        if (unit === 'y') y += n; else { mo += n; if (mo >= 12) { mo -= 12; y++; } }
      }
    } else {
      var step = tk[0], base = unit === 'd' && n === 7 ? 4 * DAY : 0;
      for (t = Math.ceil((v0 - base) / step) * step + base; t <= v1; t += step) {
        var s = dateText(t, false);
        if (unit === 'm' || unit === 'h') {
          var dd = new Date(t * 1000);
          var hm = pad(dd.getUTCHours()) + ':' + pad(dd.getUTCMinutes());
          s = (t % DAY === 0 || out.length === 0) ? s + ' ' + hm : hm;
        }
        out.push([t, s]);
      }
    }
    return out;
  }
  function draw() {
    rebin();
    var W = cv.width, H = cv.height;
    ctx.clearRect(0, 0, W, H);
    ctx.font = '11px sans-serif';
    ctx.textBaseline = 'middle';
    // The listed days, shaded.
    if (d1 >= d0) {
      var xa = Math.max(LEFT, xOf(from)), xb = Math.min(W - 10, xOf((d1 + 1) * DAY));
      if (xb > xa) { ctx.fillStyle = '#eef5ee'; ctx.fillRect(xa, TOP, xb - xa, LANE * lanes.length); }
    }
    ticks().forEach(function (tk) {
      var x = xOf(tk[0]);
      ctx.strokeStyle = '#ddd';
      ctx.beginPath(); ctx.moveTo(x + 0.5, TOP - 6); ctx.lineTo(x + 0.5, TOP + LANE * lanes.length); ctx.stroke();
      ctx.fillStyle = '#333';
      ctx.fillText(tk[1], x + 3, TOP - 14);
    });
    var xe = xOf(end);
    lanes.forEach(function (l, k) {
      var y = TOP + k * LANE, max = 1;
      bins[k].forEach(function (b) { if (b.b > v0 && b.a < v1 && b.n > max) max = b.n; });
      ctx.fillStyle = '#333';
      ctx.fillText(l.name, 4, y + LANE / 2);
      ctx.strokeStyle = '#eee';
      ctx.beginPath(); ctx.moveTo(LEFT, y + LANE - 0.5); ctx.lineTo(W - 10, y + LANE - 0.5); ctx.stroke();
      bins[k].forEach(function (b) {
        var xa = Math.max(LEFT, xOf(b.a)), xb = Math.min(W - 10, xOf(b.b));
        if (xb <= xa) return;
        var h = Math.max(2, (LANE - 6) * Math.log(1 + b.n) / Math.log(1 + max));
        ctx.fillStyle = b.dayOnly ? '#b0b7de' : (k === lanes.length - 1 ? '#c62828' : '#3f51b5');
        ctx.fillRect(xa, y + LANE - 2 - h, Math.max(1, xb - xa - 1), h);
      });
    });
    if (xe >= LEFT && xe <= W - 10) {
      ctx.strokeStyle = '#c62828';
      ctx.beginPath(); ctx.moveTo(xe + 0.5, TOP - 4); ctx.lineTo(xe + 0.5, TOP + LANE * lanes.length); ctx.stroke();
    }
    var unit = binW >= 365 * DAY ? 'year' : binW >= 28 * DAY ? 'month' : binW >= 7 * DAY ? 'week' :
      binW >= DAY ? 'day' : binW >= 3600 ? binW / 3600 + ' h' : binW / 60 + ' min';
    rangeText.textContent = dateText(v0, true) + ' to ' + dateText(v1, true) + ', one bar per ' +
      (binW >= DAY && binW < 7 * DAY ? 'day' : unit);
    cv.setAttribute('data-bin-seconds', String(Math.round(binW)));
    cv.setAttribute('data-view', Math.round(v0) + ' ' + Math.round(v1));
  }
  function setView(a, b) {
    var most = (spanB - spanA) * 1.1 + 2 * DAY;
    var span = Math.max(600, Math.min(b - a, most));
    var mid = b - a > most ? (spanA + spanB) / 2 : (a + b) / 2;
    v0 = mid - span / 2; v1 = mid + span / 2;
    draw();
  }
  function zoomAt(f, t) { setView(t - (t - v0) * f, t + (v1 - t) * f); }
  document.getElementById('tl-in').addEventListener('click', function () { zoomAt(0.5, (v0 + v1) / 2); });
  document.getElementById('tl-out').addEventListener('click', function () { zoomAt(2, (v0 + v1) / 2); });
  document.getElementById('tl-all').addEventListener('click', function () { setView(spanA - DAY, spanB + DAY); });
  document.getElementById('tl-recent').addEventListener('click', function () { setView(end - 28 * DAY, end + DAY); });
  function timeAt(e) {
    var r = cv.getBoundingClientRect();
    return { t: v0 + (e.clientX - r.left - LEFT) / width() * (v1 - v0), lane: Math.floor((e.clientY - r.top - TOP) / LANE) };
  }
  cv.addEventListener('wheel', function (e) {
    e.preventDefault();
    zoomAt(e.deltaY < 0 ? 0.8 : 1.25, Math.max(v0, Math.min(v1, timeAt(e).t)));
  }, { passive: false });
  var drag = null;
  cv.addEventListener('mousedown', function (e) { drag = { x: e.clientX, a: v0, b: v1, moved: false }; });
  window.addEventListener('mousemove', function (e) {
    if (!drag) return;
    var dx = e.clientX - drag.x;
    if (Math.abs(dx) > 3) drag.moved = true;
    if (drag.moved) { var dt = dx / width() * (drag.b - drag.a); v0 = drag.a - dt; v1 = drag.b - dt; draw(); }
  });
  window.addEventListener('mouseup', function (e) {
    if (!drag) return;
    var moved = drag.moved;
    drag = null;
    if (!moved && e.target === cv) show(timeAt(e));
  });
  function cell(tr, text) { var td = document.createElement('td'); td.textContent = text; tr.appendChild(td); }
  // The records of the bin under a click: listed in full on the listed
  // days, as a count elsewhere.
  function show(at) {
    if (at.lane < 0 || at.lane >= lanes.length) return;
    var hit = null;
    bins[at.lane].forEach(function (b) { if (at.t >= b.a && at.t < b.b) hit = b; });
    list.textContent = '';
    var p = document.createElement('p');
    list.appendChild(p);
    if (!hit) { p.textContent = 'No record of ' + lanes[at.lane].name + ' there.'; return; }
    var inList = [], counted = 0;
    var l = lanes[at.lane], i0 = lowerBound(l.day, Math.floor(hit.a / DAY)), i1 = lowerBound(l.day, Math.ceil(hit.b / DAY));
    for (var i = i0; i < i1; i++) {
      if (partial && l.day[i] === d0) counted += hit.a < from ? l.cnt[i] - listed[at.lane] : 0;
      else if (!detailed(l.day[i])) counted += l.cnt[i];
    }
    for (var r = lowerBound(recT, hit.a); r < recs.length && recs[r][0] < hit.b; r++)
      if (recs[r][1] === at.lane) inList.push(recs[r]);
    p.textContent = lanes[at.lane].name + ', ' + dateText(hit.a, true) + ' to ' + dateText(hit.b, true) +
      ': ' + hit.n + ' records' + (counted ? ', ' + counted + ' of them on days shown as counts only (see the report)' : '') +
      (inList.length > 500 ? '; the first 500 listed' : '') + '.';
    if (!inList.length) return;
    var table = document.createElement('table');
    table.id = 'tl-records';
    var head = document.createElement('tr');
    ['Time', 'Log', 'Node', 'Message'].forEach(function (h) { var th = document.createElement('th'); th.textContent = h; head.appendChild(th); });
    table.appendChild(head);
    inList.slice(0, 500).forEach(function (rec) {
      var tr = document.createElement('tr');
      cell(tr, dateText(rec[0], true)); cell(tr, lanes[rec[1]].name); cell(tr, rec[2] === null ? '' : String(rec[2])); cell(tr, rec[3]);
      table.appendChild(tr);
    });
    list.appendChild(table);
  }
  function fitWidth() { cv.width = Math.max(600, Math.min(1400, cv.parentNode.clientWidth - 4)); }
  fitWidth();
  setView(end - 28 * DAY, end + DAY);
  // What the timeline took of the page's time, for the tests.
  cv.setAttribute('data-ms', String(Math.round(performance.now() - started)));
})();
)JS";

// sv as the body of a JSON string: valid UTF-8 stays, any other byte is a
// Latin-1 character (the 8-bit names of the reports); quotes, backslashes
// and control characters are escaped, and so is '<', so that no text can
// end the script element it stands in.
void AppendJsonText(std::string& out, std::string_view sv)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Read as unsigned, because plain char may be signed: a byte such as 0xE4 would then be
    // negative, count as ASCII in the test below and index kHex out of range.
    const auto* p = reinterpret_cast<const unsigned char*>(sv.data());
    const auto* const pEnd = p + sv.size();
    while (p < pEnd) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
            ++p;
            continue;
        }
        // The lead byte tells the length of the sequence. 0xC0, 0xC1, 0xF5 and above, and a
        // continuation byte without a lead have no valid meaning in UTF-8, so they get 0 and take
        // the Latin-1 way below.
        std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        // The length is checked against the bytes left before any of them is read, so a sequence
        // cut off at the end of the text is not read past its end.
        bool bValid = n != 0 && static_cast<std::size_t>(pEnd - p) >= n;
        for (std::size_t k = 1; bValid && k < n; ++k)
            bValid = (p[k] & 0xC0) == 0x80;
        // The second byte has a narrower range after some lead bytes. This refuses characters
        // written longer than needed (after 0xE0 and 0xF0), the surrogates (0xED followed by 0xA0
        // or more) and values above U+10FFFF (0xF4 followed by 0x90 or more).
        if (bValid && n == 3)
            bValid = !(c == 0xE0 && p[1] < 0xA0) && !(c == 0xED && p[1] >= 0xA0);
        else if (bValid && n == 4)
            bValid = !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] >= 0x90);
        if (bValid) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            // A single byte from 0x80 up becomes the two UTF-8 bytes of the character with that
            // number: 0xE4 gives 0xC3 and 0xA4. Only this one byte is consumed, so the next is
            // judged afresh and a valid sequence right after it is still recognised.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++p;
        }
    }
}

// Holds the state of one rendering: the model, what was derived from it and the text so far. The
// model is kept by reference and must outlive the object. The section writers share m_out, so the
// order of their calls is the order of the page.
class Page
{
  public:
    explicit Page(const OverviewModel& model) : m(model)
    {
        m_health.reserve(m.nodes.size());
        // One rating per node in the order of m.nodes, so that the same index serves both. The
        // rows, tooltips and folded labels rely on this.
        for (const OverviewNode& node : m.nodes)
            m_health.push_back(AssessHealth(node));
        // Only nodes in the tree can be found as a parent. emplace keeps an entry that is already
        // there, so of two tree nodes with the same serial number the first one counts.
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].bInTree)
                m_treeIndex.emplace(m.nodes[i].dwSN, i);
    }

    // Call it once per Page: the last step moves the text out of m_out. Each section closes the
    // elements it opens, except for the body, which Head opens and this method closes.
    std::string Render()
    {
        // A starting guess that saves most of the copying while the text grows; for 100 nodes it
        // is 65536 + 204800 = 270336 bytes. A longer page still works, as the string grows on
        // demand.
        m_out.reserve(64 * 1024 + m.nodes.size() * 2048);
        Head();
        Header();
        Topology();
        // The changes are optional, and without them the page has no such section at all. They
        // stand outside the "later" sections, so they are laid out with the drawing.
        if (m.changes)
            Changes(*m.changes);
        Raw("<section class=\"later\">\n");
        HealthTable();
        Raw("</section>\n<section class=\"later\">\n");
        Timelines();
        Raw("</section>\n<section class=\"later\">\n");
        Files();
        // The id must stay equal to the target of the "expect" link in Head, which holds back the
        // first drawing until this element has been read.
        Raw("</section>\n<div id=\"page-end\"></div>\n");
        // Comes after every sortable table and the drawing, because the script collects them the
        // moment it runs; a table written later would not react to clicks on its headings.
        Script();
        m_out += "</body>\n</html>\n";
        // A member is not moved by a plain return, so without std::move the whole page would be
        // copied.
        return std::move(m_out);
    }

  private:
    // Appends without escaping: for fixed markup, numbers and text that was already made fit for
    // its place.
    void Raw(std::string_view s) { m_out += s; }
    // For text between tags or inside a quoted attribute, above all names, notes and messages from
    // the model.
    void Text(std::string_view s) { AppendEscaped(m_out, s); }

    // Used in the base's box and its tooltip, and as the heading when the model has no base name.
    // The test is for a serial number being there at all, so a stored 0 would be shown as "Base
    // 0".
    std::string BaseLabel() const
    {
        return m.dwBaseSN ? "Base " + Num(*m.dwBaseSN) : std::string("Base (no SN)");
    }

    // Who a node talks through, as text.
    std::string ParentText(const OverviewNode& node) const
    {
        // Tested first, so that the parent number of a node outside the tree is never shown as if
        // the node talked through it.
        if (!node.bInTree)
            return "-";
        if (node.dwParentSN == kParentBase)
            return "base";
        // The marker for the base has been dealt with above, so this is an ordinary serial number.
        // If no tree node has it, the bare number is still shown, so a missing parent remains
        // visible; otherwise the type goes in front, as in "Radio router 1234".
        auto it = m_treeIndex.find(node.dwParentSN);
        if (it == m_treeIndex.end())
            return Num(node.dwParentSN);
        return std::string(NodeTypeName(m.nodes[it->second].byType)) + " " + Num(node.dwParentSN);
    }

    void Head()
    {
        // The policy starts by forbidding everything and then allows inline styles, inline scripts
        // and images given as data. Both scripts and the style sheet therefore have to stay inside
        // the page: one moved to a file of its own would be blocked.
        Raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            // The browser draws the page once it is read to its end (the
            // element page-end): drawing it part by part while it is read
            // laid the growing tables out again and again, most of the time
            // it took to appear on the largest exports.
            "<link rel=\"expect\" href=\"#page-end\" blocking=\"render\">\n"
            "<title>Overview ");
        Text(m.sBaseName);
        // The page's script works through these classes: it sets folded, hit and found on a node,
        // and the rules here do the rest, such as showing the hidden-count label in a folded box.
        // The 12px of the node text must match kLabelPx, which the static_assert near the top
        // guards.
        Raw("</title>\n<style>\n"
            "body{font:14px/1.4 system-ui,sans-serif;margin:0 1.5em 2em;color:#222;"
            "background:#fafafa}\n"
            "h1{font-size:1.5em;margin:.6em 0 .3em}h2{font-size:1.2em;margin:1.4em 0 .4em;"
            "border-bottom:1px solid #ccc}\n"
            "table{border-collapse:collapse;background:#fff}"
            "td,th{border:1px solid #ddd;padding:2px 6px;text-align:left;vertical-align:top}\n"
            "th{background:#eee}table.sortable th{cursor:pointer;user-select:none}\n"
            "th.asc::after{content:' \\25B2'}th.desc::after{content:' \\25BC'}\n"
            "td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
            ".facts th{width:12em}\n"
            "table.changes td{max-width:28em;overflow-wrap:anywhere}\n"
            ".sev{font-weight:bold}.sev.ok{color:#2e7d32}.sev.warn{color:#b26a00}"
            ".sev.crit{color:#c62828}\n"
            "tr.warn td:first-child{background:#fff3cd}tr.crit td:first-child{background:#f8d7da}\n"
            "tr:target td{background:#dbe9ff}\n"
            "#topo-wrap{overflow:auto;max-height:80vh;border:1px solid #ccc;background:#fff}\n"
            "#topo{display:block}\n"
            "#topo .link{stroke:#888;stroke-width:1;fill:none}\n"
            "#topo-hit{stroke:#1565c0;stroke-width:3;fill:none}\n"
            "#topo .block{fill:none;stroke:#bbb;stroke-dasharray:3 2}\n"
            "#topo .hop{font:9px sans-serif;fill:#555}\n"
            "#topo .node rect{stroke:#333;stroke-width:1}\n"
            "#topo .node.ok rect{fill:#c8e6c9}#topo .node.warn rect{fill:#ffe082}"
            "#topo .node.crit rect{fill:#ef9a9a}\n"
            "#topo .node.hub rect{stroke-width:2.5}\n"
            "#topo .node.folded rect{stroke-dasharray:4 2}\n"
            "#topo .node.hit rect{stroke:#1565c0;stroke-width:3}\n"
            "#topo .node.found rect{stroke:#d500f9;stroke-width:4}\n"
            "#topo .node text,#topo .base text{font:12px monospace;"
            "text-anchor:middle;dominant-baseline:central;fill:#000}\n"
            "#topo .fold{cursor:pointer}#topo .fold circle{fill:#fff;stroke:#333}\n"
            "#topo .node .fold text{font:bold 11px sans-serif}\n"
            "#topo .node text.hidden-count{display:none;font:bold 10px sans-serif;"
            "text-anchor:start}\n"
            "#topo .node.folded text.hidden-count{display:inline}\n"
            "#topo .node text.hidden-count.ok{fill:#2e7d32}"
            "#topo .node text.hidden-count.warn{fill:#b26a00}"
            "#topo .node text.hidden-count.crit{fill:#c62828}\n"
            "#topo .base rect{fill:#90caf9;stroke:#0d47a1;stroke-width:2}\n"
            "#topo .group{font:bold 12px sans-serif;fill:#333}\n"
            ".zoom button{min-width:2.4em;margin-right:.3em}\n"
            ".legend span{display:inline-block;width:1em;height:1em;border:1px solid #333;"
            "vertical-align:middle;margin:0 .3em 0 1em}\n"
            ".tl-wrap{background:#fff;border:1px solid #ddd;margin:.2em 0 .5em}\n"
            "#tl-canvas{display:block;cursor:grab}.tl-bar button{margin-right:.3em}\n"
            ".tl-bar .hint{color:#666;font-size:90%}table.tl-counts td.num{text-align:right}\n"
            "#tl-records td{font:12px monospace;white-space:pre-wrap}\n"
            "ul.files{columns:3 22em}\n"
            // Sections below the drawing are laid out when scrolled to, so
            // that the page of a large installation appears at once.
            ".later{content-visibility:auto;contain-intrinsic-size:auto 1200px}\n"
            "</style>\n</head>\n<body>\n");
    }

    void Header()
    {
        Raw("<h1>Installation overview: ");
        // The title in Head shows the base name alone, while the heading falls back to the label
        // of the base when the name is empty.
        Text(m.sBaseName.empty() ? BaseLabel() : m.sBaseName);
        Raw("</h1>\n<table class=\"facts\">\n<tr><th>Base SN</th><td>");
        Text(m.dwBaseSN ? Num(*m.dwBaseSN) : "not found");
        Raw("</td></tr>\n<tr><th>Firmware</th><td>");
        Text(m.sBaseFirmware.empty() ? "-" : m.sBaseFirmware);
        Raw("</td></tr>\n<tr><th>Base version</th><td>");
        Text(Num(m.nBaseVersion));
        Raw("</td></tr>\n<tr><th>Export period</th><td>");
        // This text replaces the period only when both ends are missing. With one end known, the
        // row shows that end next to the dash.
        if (m.sPeriodFirst.empty() && m.sPeriodLast.empty()) {
            Raw("no log time stamps");
        } else {
            Text(m.sPeriodFirst);
            Raw(" &ndash; ");
            Text(m.sPeriodLast);
        }
        Raw(" <small>(local time of the computer that ran the analysis)</small></td></tr>\n"
            "<tr><th>Nodes</th><td>");
        // Keyed by the type number, so the lines below come out in ascending order of type,
        // whatever the order of the nodes.
        std::map<int, int> byType;
        int nInTree = 0;
        for (const OverviewNode& node : m.nodes) {
            // A type met for the first time starts from 0, because operator[] creates the missing
            // entry with that value.
            ++byType[node.byType];
            nInTree += node.bInTree ? 1 : 0;
        }
        Text(Num(static_cast<long long>(m.nodes.size())) + " (" + Num(nInTree) + " in the tree)");
        for (const auto& [nType, nCount] : byType) {
            Raw("<br>");
            Text(NodeTypeName(static_cast<std::uint8_t>(nType)));
            // All types outside the named range print as "Undefined type" but have a line each, so
            // the number is needed to tell those lines apart.
            if (nType < kRouter || nType > kDrivercabUnit)
                Text(" [" + Num(nType) + "]");
            Raw(": ");
            Text(Num(nCount));
        }
        Raw("</td></tr>\n<tr><th>Missing export files</th><td>");
        // The word is written out so that an empty list does not look like a cell that failed to
        // fill. The loop below then has nothing to do.
        if (m.missingFiles.empty())
            Raw("none");
        for (std::size_t i = 0; i < m.missingFiles.size(); ++i) {
            if (i > 0)
                Raw(", ");
            Raw("<span class=\"sev crit\">");
            Text(m.missingFiles[i]);
            Raw("</span>");
        }
        Raw("</td></tr>\n<tr><th>Damaged export files</th><td>");
        if (m.damagedFiles.empty())
            Raw("none");
        // Each entry is a pair: the file's name, marked as critical, and then what was lost from
        // it.
        for (std::size_t i = 0; i < m.damagedFiles.size(); ++i) {
            if (i > 0)
                Raw("<br>");
            Raw("<span class=\"sev crit\">");
            Text(m.damagedFiles[i].first);
            Raw("</span>: lost ");
            Text(m.damagedFiles[i].second);
        }
        // This row appears only when there is something to report. Its first fragment closes the
        // previous row, and the fragment after the loop closes whichever row came last, so the
        // table stays well formed either way.
        if (!m.baseProblems.empty()) {
            Raw("</td></tr>\n<tr><th>Base image</th><td>");
            for (std::size_t i = 0; i < m.baseProblems.size(); ++i) {
                if (i > 0)
                    Raw("<br>");
                Raw("<span class=\"sev crit\">unreadable</span>: ");
                Text(m.baseProblems[i]);
            }
        }
        Raw("</td></tr>\n</table>\n");
    }

    // Where a click on a node leads: its page, or without pages its row of
    // the health table.
    std::string NodeLink(std::size_t i) const
    {
        // The path holds only digits and fixed text.
        return m.bNodePages ? NodePagePath(m.nodes[i].dwSN)
                            : "#row-" + Num(static_cast<long long>(i));
    }

    // Builds plain text with line breaks, not markup. It contains column names and values of the
    // report, so the caller has to pass it through Text.
    std::string Tooltip(std::size_t i) const
    {
        const OverviewNode& node = m.nodes[i];
        const NodeHealth& h = m_health[i];
        std::string s = std::string(NodeTypeName(node.byType)) + " " + Num(node.dwSN);
        s += "\nTalks through: " + ParentText(node);
        // A count of 0 is left out here, in the drawing and in the health table alike, so it reads
        // as no count and not as a distance.
        if (node.nHops > 0)
            s += "\nHops to the base: " + Num(node.nHops);
        for (const auto& [sColumn, sValue] : node.reportRow)
            s += "\n" + sColumn + ": " + sValue;
        s += "\nHealth: ";
        s += kSeverityText[static_cast<int>(h.worst)];
        // Indented by two blanks so that the reasons read as details of the health line above
        // them.
        for (const HealthFlag& f : h.flags)
            s += "\n  " + f.sText;
        return s;
    }

    // Per node: hidden nodes below it and their worst health, for the label
    // of a folded box.
    void SubtreeFigures(const TopologyLayout& lay, std::vector<int>& count,
                        std::vector<int>& worst) const
    {
        // assign sets the size and clears both vectors, so the caller may pass them empty or used.
        // The result is indexed like m.nodes, and a leaf ends with 0 in both.
        count.assign(m.nodes.size(), 0);
        worst.assign(m.nodes.size(), 0);
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            const int nSev = static_cast<int>(m_health[i].worst);
            // Limits the walk to as many steps as there are nodes, so that parents forming a ring
            // cannot keep it going for ever.
            std::size_t nSteps = 0;
            // Each node adds itself to all of its ancestors, up to a negative parent, which stands
            // for the base or for no place in the tree. In a chain A, B, C below the base, A
            // counts 2, B 1 and C 0; if C alone is critical, A and B both get critical as their
            // worst. Nodes are counted whether or not a fold hides them now, since the script
            // folds and unfolds without changing this figure.
            for (int v = lay.parent[i]; v >= 0 && nSteps++ < m.nodes.size();
                 v = lay.parent[static_cast<std::size_t>(v)]) {
                ++count[static_cast<std::size_t>(v)];
                worst[static_cast<std::size_t>(v)] =
                    std::max(worst[static_cast<std::size_t>(v)], nSev);
            }
        }
    }

    // The lines, blocks and hop counts of a layout. The page's script
    // writes the same when it lays the tree out anew.
    void Wiring(const TopologyLayout& lay)
    {
        // All lines are one path: a few hundred separate lines cost the
        // browser far more to build and lay out than one element.
        Raw("<path id=\"topo-links\" class=\"link\" d=\"");
        // Each segment starts with its own move command, so lines that do not touch can share the
        // path. A segment from 10,20 to 10,50 becomes "M10 20L10 50", the form in which draw() in
        // the page's script rewrites the attribute.
        for (const Segment& s : lay.lines)
            Raw("M" + Num(s.x1) + " " + Num(s.y1) + "L" + Num(s.x2) + " " + Num(s.y2));
        Raw("\"/>\n<g id=\"topo-blocks\">");
        for (const Block& b : lay.blocks) {
            Raw("<rect class=\"block\" x=\"" + Num(b.nLeft) + "\" y=\"" + Num(b.nTop) +
                "\" width=\"" + Num(b.nWidth) + "\" height=\"" + Num(b.nHeight) + "\"/>");
        }
        Raw("</g>\n<g id=\"topo-hops\">");
        // The hop count sits at the top end of each line: a subtree's root,
        // or a block (its first member's count).
        auto Hop = [this](int x, int y, int nHops) {
            // A count of 0 is not drawn, and the script leaves it out in the same way.
            if (nHops > 0)
                Raw("<text class=\"hop\" x=\"" + Num(x) + "\" y=\"" + Num(y) + "\">" + Num(nHops) +
                    "</text>");
        };
        // Marks the nodes that share a block. The block carries one hop count for all of them, so
        // the loop further down must not write theirs again.
        std::vector<char> inBlock(m.nodes.size(), 0);
        for (const Block& b : lay.blocks) {
            for (int v : b.members)
                inBlock[static_cast<std::size_t>(v)] = 1;
            // Takes the first member to speak for the block, which requires that a block is never
            // empty.
            const std::size_t nFirst = static_cast<std::size_t>(b.members.front());
            // Four units right of the middle and two above the frame, so that the number stands
            // beside the line that ends there. hopText in the script uses the same offsets.
            Hop(b.nLeft + b.nWidth / 2 + 4, b.nTop - 2, m.nodes[nFirst].nHops);
        }
        // Leaves out nodes outside the tree, which have no line, nodes hidden under a fold, and
        // members of a block. What remains are the visible nodes with a line of their own.
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (lay.parent[i] != -2 && lay.hidden[i] == 0 && inBlock[i] == 0)
                Hop(lay.nodes[i].x + 4, lay.nodes[i].y - kNodeHeight / 2 - kBlockPad - 2,
                    m.nodes[i].nHops);
        Raw("</g>\n");
    }

    void Topology()
    {
        // Chooses which nodes start folded so that the drawing fits the width, and the layout is
        // made for exactly these folds. The script picks them up from the class "folded" and must
        // reach the same positions from them.
        const std::vector<char> fold = FoldToWidth(m, kFitWidth);
        const TopologyLayout lay = LayoutTopology(m, fold);
        // The script attaches its handlers by these ids without testing whether the element
        // exists, so a button removed here would stop it before the rest of its setup.
        Raw("<h2 id=\"topology\">Radio topology</h2>\n<p class=\"zoom\">"
            "<button type=\"button\" id=\"zoom-out\">&minus;</button>"
            "<button type=\"button\" id=\"zoom-in\">+</button>"
            "<button type=\"button\" id=\"zoom-fit\">fit</button>"
            "<button type=\"button\" id=\"zoom-one\">1:1</button>"
            "<span id=\"zoom-level\">100%</span> &nbsp; "
            "<button type=\"button\" id=\"unfold-all\">unfold all</button>"
            "<button type=\"button\" id=\"attention\">only what needs attention</button> &nbsp; "
            "<input id=\"find\" type=\"search\" size=\"12\" placeholder=\"SN or part\">"
            "<button type=\"button\" id=\"find-go\">find</button> "
            "<span id=\"find-result\"></span><br>"
            "Ctrl+wheel zooms. Every node sits below the router or converter it talks through; "
            "the number on a line is the hop count to the base. The small circle under a "
            "router or converter folds or unfolds what lies below it; a folded one shows how "
            "many nodes it hides and the worst health among them. R router, P radio probe, "
            "E ethernet probe, C converter, X extender, D driver-cab unit.");
        // The extra sentence appears only when at least one node starts folded; a reader of a
        // narrow tree is not told of folds that are not there.
        if (std::find(fold.begin(), fold.end(), 1) != fold.end())
            Raw(" The tree is wide: its deeper levels start folded so that it reads at the "
                "window's width.");
        Raw("<span class=\"legend\"><span style=\"background:#c8e6c9\"></span>ok"
            "<span style=\"background:#ffe082\"></span>attention"
            "<span style=\"background:#ef9a9a\"></span>critical</span></p>\n"
            "<div id=\"topo-wrap\">\n<svg id=\"topo\" xmlns=\"http://www.w3.org/2000/svg\" "
            "width=\"");
        // The size is written three times for a reason. width and height change with every zoom,
        // viewBox keeps the drawing's own coordinates, and data-w and data-h give the script the
        // unscaled size to start from and to compare with its own layout.
        Raw(Num(lay.nWidth) + "\" height=\"" + Num(lay.nHeight) + "\" viewBox=\"0 0 " +
            Num(lay.nWidth) + " " + Num(lay.nHeight) + "\" data-w=\"" + Num(lay.nWidth) +
            "\" data-h=\"" + Num(lay.nHeight) + "\">\n");
        // SVG paints in the order of the text, so the wiring comes first and the boxes cover the
        // ends of the lines. The highlighted path follows for the same reason: above the grey
        // lines and below the boxes.
        Wiring(lay);
        // Written empty, as a place for find() to draw the way from the found node to the base.
        Raw("<path id=\"topo-hit\" d=\"\"/>\n");

        // The base.
        Raw("<g class=\"base\" id=\"topo-base\" transform=\"translate(" + Num(lay.base.x) + " " +
            Num(lay.base.y) + ")\"><title>");
        Text(BaseLabel() + "\nFirmware: " + m.sBaseFirmware + "\nVersion: " + Num(m.nBaseVersion));
        // The rectangle is centred on the group's origin, from minus half to plus half of its
        // size. The script can therefore move the base by changing the translate alone, and the
        // node boxes are built the same way.
        Raw("</title><rect x=\"" + Num(-kBaseWidth / 2) + "\" y=\"" + Num(-kNodeHeight / 2) +
            "\" width=\"" + Num(kBaseWidth) + "\" height=\"" + Num(kNodeHeight) +
            "\" rx=\"4\"/><text>");
        Text(BaseLabel());
        Raw("</text></g>\n");

        // A top of 0 means that there are no nodes outside the tree. The label is then hidden but
        // still written, because draw() looks it up and sets its place each time.
        Raw("<text class=\"group\" id=\"topo-detached\" x=\"" + Num(kMargin) + "\" y=\"" +
            Num(lay.nDetachedTop) + "\"" + (lay.nDetachedTop > 0 ? "" : " display=\"none\"") +
            ">In the node table, not in the tree:</text>\n");

        std::vector<int> hiddenCount;
        std::vector<int> hiddenWorst;
        SubtreeFigures(lay, hiddenCount, hiddenWorst);
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            const OverviewNode& node = m.nodes[i];
            const Point p = lay.nodes[i];
            // A node is a hub when anything lies below it. Only hubs get the fold circle and the
            // count, and the script copes with nodes that have neither.
            const bool bHub = hiddenCount[i] > 0;
            const bool bFolded = lay.folded[i] != 0;
            Raw("<g class=\"node ");
            Raw(kSeverityClass[static_cast<int>(m_health[i].worst)]);
            Raw(bHub ? " hub" : "");
            Raw(bFolded ? " folded" : "");
            // These attributes are what the script knows of a node: data-i its index, data-p its
            // parent's index (-1 for the base, -2 outside the tree), data-h its hops, data-t its
            // type and data-sn what find() searches. Hidden nodes are written as well, with
            // display="none", so that unfolding needs nothing but a new layout.
            Raw("\" data-sn=\"" + Num(node.dwSN) + "\" data-i=\"" + Num(static_cast<long long>(i)) +
                "\" data-p=\"" + Num(lay.parent[i]) + "\" data-t=\"" + Num(node.byType) +
                "\" data-h=\"" + Num(node.nHops) + "\" transform=\"translate(" + Num(p.x) + " " +
                Num(p.y) + ")\"" + (lay.hidden[i] != 0 ? " display=\"none\"" : "") + "><a href=\"");
            Raw(NodeLink(i));
            Raw("\"><title>");
            Text(Tooltip(i));
            Raw("</title><rect x=\"" + Num(-kNodeWidth / 2) + "\" y=\"" + Num(-kNodeHeight / 2) +
                "\" width=\"" + Num(kNodeWidth) + "\" height=\"" + Num(kNodeHeight) +
                "\" rx=\"3\"/><text>");
            // The letter and a number need no escaping, unlike the tooltip above them.
            Raw(std::string(1, TypeLetter(node.byType)) + " " + Num(node.dwSN));
            Raw("</text></a>");
            // The circle stands after the closing tag of the link, so a click on it folds and does
            // not open the node's page. It must remain a direct child of the node's group, since
            // the handler reads data-i from its parent. The label begins with "+", the count and a
            // blank, which is what the self-test looks for.
            if (bHub) {
                const int nWorst = hiddenWorst[i];
                Raw("<g class=\"fold\"><title>fold or unfold the " + Num(hiddenCount[i]) +
                    " nodes below</title><circle cy=\"" + Num(kNodeHeight / 2) +
                    "\" r=\"6\"/><text y=\"" + Num(kNodeHeight / 2) + "\">" +
                    (bFolded ? "+" : "&minus;") + "</text></g><text class=\"hidden-count " +
                    kSeverityClass[nWorst] + "\" x=\"9\" y=\"" + Num(kNodeHeight / 2 + 9) + "\">+" +
                    Num(hiddenCount[i]) + " " + kSeverityText[nWorst] + "</text>");
            }
            Raw("</g>\n");
        }
        Raw("</svg>\n</div>\n");
    }

    // A cell sorts by its text unless a sort value differing from it is given.
    void Cell(std::string_view sText, const std::string& sSortValue, bool bNumeric)
    {
        // This flag sets only the alignment. Whether a column sorts as numbers is decided by
        // data-type on its heading.
        Raw(bNumeric ? "<td class=\"n\"" : "<td");
        // Equal values need no attribute, as the script then takes the cell's text. An empty sort
        // value beside a text is written out, and the script reads it as "no value" and puts the
        // row last.
        if (sSortValue != sText) {
            Raw(" data-v=\"");
            // Goes out unescaped, so a sort value that differs from the text must be a number or
            // empty. The callers that sort by free text pass the same text twice and never get
            // here.
            Raw(sSortValue);
            Raw("\"");
        }
        Raw(">");
        Text(sText);
        Raw("</td>");
    }

    void ImageLink(const std::string& sFile, const char* szLabel)
    {
        // A node without this image gets no link and no gap, so the cell may hold two links, one
        // or none.
        if (sFile.empty())
            return;
        Raw("<a href=\"");
        // Two steps for two readers: the name is encoded for use in an address first, and the
        // result is then escaped for the attribute around it.
        Text(UrlEncodeName(sFile));
        Raw("\">");
        Raw(szLabel);
        Raw("</a> ");
    }

    void HealthTable()
    {
        Raw("<h2 id=\"health\">Health</h2>\n<p>Thresholds: battery below ");
        // The figures come from the constants for the limits, so that the text above the table
        // follows when a limit changes.
        Raw(Num(kBatteryWarnBelow) + " % needs attention, below " + Num(kBatteryCriticalBelow) +
            " % is critical; radio quality below " + Num(kRadioWarnBelow) + " % / " +
            Num(kRadioCriticalBelow) + " %; communications that took place below " +
            Num(kCommWarnBelow) + " % / " + Num(kCommCriticalBelow) +
            " % of those expected (the last 24 hours, or the whole time when none were "
            "expected in the last 24 hours). A damaged or unreadable image is critical; a "
            "missing image and a node of the node table that is not in the tree need "
            "attention. Click a column to sort; the worst nodes come first.</p>\n");
        // data-type="num" makes the script compare a column as numbers; the others compare as
        // lower-case text. The headings must stand in a thead, where the script looks for them,
        // and the self-test finds its column by the exact heading "Battery".
        Raw("<table class=\"sortable\" id=\"health-table\">\n<thead><tr>"
            "<th data-type=\"num\">Health</th><th data-type=\"num\">SN</th><th>Type</th>"
            "<th>Talks through</th><th data-type=\"num\">Hops</th>"
            "<th data-type=\"num\">Battery</th><th data-type=\"num\">Radio</th>"
            "<th data-type=\"num\">Comm. (actual/expected)</th><th>Image</th>"
            "<th>Needs attention</th><th>Image files</th></tr></thead>\n<tbody>\n");

        // The indices are sorted and not the nodes, because the model is constant and the row ids
        // and ratings below still need each node's original index.
        std::vector<std::size_t> order(m.nodes.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Highest score first, and the stable sort keeps nodes with equal scores in the model's
        // order. Scores of 5, 9 and 5 give the order 1, 0, 2.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return m_health[a].nScore > m_health[b].nScore;
        });
        for (std::size_t i : order) {
            const OverviewNode& node = m.nodes[i];
            const NodeHealth& h = m_health[i];
            const int nSev = static_cast<int>(h.worst);
            // The id uses the index in the model and not the place in the sorted table, since
            // NodeLink builds its "#row-" target from that index.
            Raw("<tr id=\"row-" + Num(static_cast<long long>(i)) + "\" class=\"" +
                kSeverityClass[nSev] + "\" data-sn=\"" + Num(node.dwSN) + "\">");
            // Shows one of three words but sorts by the score, so a click on the heading also
            // ranks the nodes within one level of health.
            Raw("<td class=\"sev " + std::string(kSeverityClass[nSev]) + "\" data-v=\"" +
                Num(h.nScore) + "\">");
            Raw(kSeverityText[nSev]);
            Raw("</td>");
            // Without node pages NodeLink would point at this very row, so the number is then
            // written without a link.
            if (m.bNodePages) {
                Raw("<td class=\"n\"><a href=\"" + NodeLink(i) + "\">" + Num(node.dwSN) +
                    "</a></td>");
            } else {
                Cell(Num(node.dwSN), Num(node.dwSN), true);
            }
            // Shows the type's name and carries its number as the sort value, which keeps nodes of
            // one type together.
            Cell(NodeTypeName(node.byType), Num(node.byType), false);
            Cell(ParentText(node), ParentText(node), false);
            // Empty cells carry no sort value: the script sorts them last
            // either way.
            Cell(node.nHops > 0 ? Num(node.nHops) : "", node.nHops > 0 ? Num(node.nHops) : "",
                 true);
            // The unit is part of the text alone; the sort value is the bare number. A missing
            // reading leaves both empty, while a reading of 0 is shown and sorted as 0.
            Cell(node.nBattery ? Num(*node.nBattery) + " %" : "",
                 node.nBattery ? Num(*node.nBattery) : "", true);
            Cell(node.nRadioQuality ? Num(*node.nRadioQuality) + " %" : "",
                 node.nRadioQuality ? Num(*node.nRadioQuality) : "", true);
            // There are three cases. Without counters the cell is empty; with counters but no
            // percentage it shows the counters and has an empty sort value; with both, the
            // percentage leads. If CommPercent gives 50, the text could read "50 % (12/24 today,
            // 340/360 all)" and sort as 50.
            std::optional<int> nComm;
            std::string sComm;
            if (node.comm) {
                nComm = CommPercent(*node.comm);
                const CommCounters& c = *node.comm;
                sComm = Num(c.dwActual24h) + "/" + Num(c.dwExpected24h) + " today, " +
                        Num(c.dwActualAll) + "/" + Num(c.dwExpectedAll) + " all";
                if (nComm)
                    sComm = Num(*nComm) + " % (" + sComm + ")";
            }
            Cell(sComm, nComm ? Num(*nComm) : "", true);
            // The last branch takes every state that is not named before it, so a new state would
            // be shown as "damaged" until it gets a branch of its own.
            const char* szImage = node.image == ImageState::Ok           ? "ok"
                                  : node.image == ImageState::Missing    ? "missing"
                                  : node.image == ImageState::Unreadable ? "unreadable"
                                                                         : "damaged";
            Cell(szImage, szImage, false);
            // The reasons of one node go into one cell, with a semicolon before each but the
            // first. A node without any gets an empty cell, which sorts last.
            std::string sFlags;
            for (const HealthFlag& f : h.flags)
                sFlags += (sFlags.empty() ? "" : "; ") + f.sText;
            Cell(sFlags, sFlags, false);
            Raw("<td>");
            ImageLink(node.sInfoImage, "info");
            ImageLink(node.sConfImage, "config");
            Raw("</td></tr>\n");
        }
        Raw("</tbody>\n</table>\n");
    }

    void Timelines()
    {
        Raw("<h2 id=\"timelines\">Timeline</h2>\n");
        TimelineSection();
        OpenAlertsTable();
    }

    // The alerts open at export time as the alert report lists them, newest
    // first.
    void OpenAlertsTable()
    {
        Raw("<h3>Alerts open at export time</h3>\n");
        // Collects what was left out of the table, so that its rows and the note together account
        // for the export. With 2 unused and 1 unlisted it reads "2 unused rows of the export left
        // out; 1 with a ticket after ...". The second part opens with its separator, as it speaks
        // of rows that follow an unused one.
        std::string sNote;
        if (m.nUnusedAlerts > 0)
            sNote = Num(static_cast<long long>(m.nUnusedAlerts)) + " unused row" +
                    (m.nUnusedAlerts == 1 ? "" : "s") + " of the export left out";
        if (m.nUnlistedAlerts > 0)
            sNote += "; " + Num(static_cast<long long>(m.nUnlistedAlerts)) +
                     " with a ticket after the first unused row left out too, as the alert "
                     "report does not list them";
        // With no alert to show, the note is still printed, so that "None." is not taken to mean
        // that the export had no rows.
        if (m.alerts.empty()) {
            Raw("<p>None.");
            if (!sNote.empty())
                Text(" (" + sNote + ".)");
            Raw("</p>\n");
            return;
        }
        Raw("<p>");
        Text(Num(static_cast<long long>(m.alerts.size())) + " open, newest first" +
             (sNote.empty() ? std::string() : "; " + sNote) + ". Click a column to sort.");
        Raw("</p>\n<table class=\"sortable\" id=\"alerts-table\"><thead><tr>"
            "<th data-type=\"num\">Time</th><th data-type=\"num\">Ticket</th>"
            "<th data-type=\"num\">Serial number</th><th data-type=\"num\">Channel</th>"
            "<th>State</th><th data-type=\"num\">Alarm group</th></tr></thead>\n<tbody>\n");
        std::vector<std::size_t> order(m.alerts.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Newest first by the raw stamp, and alerts with the same stamp keep the model's order.
        // Indices are sorted because the model cannot be changed.
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return m.alerts[a].dwStamp > m.alerts[b].dwStamp;
        });
        for (std::size_t i : order) {
            const OpenAlert& a = m.alerts[i];
            Raw("<tr>");
            // Shows the time as text but sorts by the stamp. An alert without a readable time gets
            // an empty sort value, so a click on the heading sends it to the end both ways.
            Cell(a.sTime, a.sTime.empty() ? "" : Num(a.dwStamp), true);
            Cell(Num(a.dwTicket), Num(a.dwTicket), true);
            Cell(Num(a.dwSourceId), Num(a.dwSourceId), true);
            Cell(Num(a.dwChannel), Num(a.dwChannel), true);
            // A state without a name is shown by its number, as "state 7". The same text is passed
            // as sort value, so no attribute is written for it.
            Cell(a.sState.empty() ? "state " + Num(a.dwState) : a.sState,
                 a.sState.empty() ? "state " + Num(a.dwState) : a.sState, false);
            Cell(Num(a.dwAlarmGroup), Num(a.dwAlarmGroup), true);
            Raw("</tr>\n");
        }
        Raw("</tbody></table>\n");
    }

    // Puts a comma between groups of three digits. It works from the right, so a comma already
    // inserted does not shift the places still to come: 1234567 becomes 1234,567 and then
    // 1,234,567. Numbers of up to three digits stay as they are.
    static std::string Group(std::uint64_t q)
    {
        std::string s = std::to_string(q);
        for (std::size_t i = s.size(); i > 3; i -= 3)
            s.insert(i - 3, ",");
        return s;
    }

    // Every log and the open alerts on one time axis: the numbers of each
    // lane, the canvas with its buttons, and the data the script draws from.
    void TimelineSection()
    {
        const TimelineView& v = m.timeline;
        // True when at least one lane has a day with records. Otherwise the sentence is added, but
        // the table and the data are still written, and the script hides the canvas when it finds
        // no day.
        bool bAny = false;
        for (const TimelineLane& l : v.lanes)
            bAny = bAny || !l.days.empty();
        if (!bAny)
            Raw("<p>No log holds a record with a time that can be shown.</p>\n");
        if (!v.sFilter.empty()) {
            Raw("<p>Filters of the command line: ");
            Text(v.sFilter);
            Raw(".</p>\n");
        }
        Raw("<table class=\"tl-counts\"><thead><tr><th>Lane</th><th>In the file</th>"
            "<th>Drawn</th><th>Left out by the filters</th><th>Without a time that can be "
            "shown</th></tr></thead>\n<tbody>\n");
        for (const TimelineLane& l : v.lanes) {
            Raw("<tr class=\"lane\"><td>");
            Text(l.sName);
            // By the text below the table, the last three figures add up to the first, so a change
            // in how one of them is counted has to keep that sum.
            Raw("</td><td class=\"num\">" + Group(l.qwInFile) + "</td><td class=\"num\">" +
                Group(l.qwDrawn) + "</td><td class=\"num\">" + Group(l.qwFiltered) +
                "</td><td class=\"num\">" + Group(l.qwUndated) + "</td></tr>\n");
        }
        Raw("</tbody></table>\n<p>For every lane, the records drawn, those left out by the "
            "filters and those whose stamp has no time that can be shown (zero, after "
            "2038-01-19, or no local time) add up to the records in the file; for the open "
            "alerts, to the records of the table. Times are local, as in "
            "the reports. ");
        // A first day after the last one means that no day is listed record by record. The script
        // applies the same test before it shades the listed days.
        if (v.nDetailFirst <= v.nDetailLast) {
            // The seconds from midnight of the first listed day to the first record listed. The
            // day is widened before it is multiplied, because day 24856 already gives 2147558400
            // seconds, which no longer fits 32 signed bits.
            const std::int64_t llIntoDay = v.llDetailFrom - std::int64_t{v.nDetailFirst} * 86400;
            std::string sFrom;
            // A time is added only when the list starts within the day. At 0 the day is listed
            // from midnight and its date says enough.
            if (llIntoDay > 0 && llIntoDay < 86400) {
                // " from 23:59:59" has 14 characters and its terminating zero makes 15, so the
                // buffer suffices while the seconds stay below one day, as the condition above
                // ensures.
                char sz[16];
                // Splits the seconds into hours, minutes and seconds: 45296 gives 12, then 754 %
                // 60 = 34, then 56, so " from 12:34:56".
                std::snprintf(
                    sz, sizeof sz, " from %02d:%02d:%02d", static_cast<int>(llIntoDay / 3600),
                    static_cast<int>(llIntoDay / 60 % 60), static_cast<int>(llIntoDay % 60));
                sFrom = sz;
            }
            Raw("Every record of the local days " + DayText(v.nDetailFirst) + sFrom + " to " +
                DayText(v.nDetailLast) + " (" + Group(v.records.size()) +
                " records, shaded) is on this page and listed by a click on its bar; all other "
                "days are shown as counts per day only (light bars when zoomed in further than a "
                "day): their records are in the reports.");
        } else {
            Raw("Every day is shown as counts only: the records are in the reports.");
        }
        Raw(" The red line is the export's end (the last day that holds at least a tenth "
            "of the records of the busiest day; later stamps come from a clock set wrong).</p>\n");
        Raw("<div class=\"tl-bar\"><button id=\"tl-out\" type=\"button\">&minus;</button>"
            "<button id=\"tl-in\" type=\"button\">+</button>"
            "<button id=\"tl-all\" type=\"button\">Whole span</button>"
            "<button id=\"tl-recent\" type=\"button\">Last four weeks</button> "
            "<span id=\"tl-range\"></span> <span class=\"hint\">Wheel: zoom, drag: move, "
            "click a bar: its records.</span></div>\n");
        // The height repeats measures of the script: 40 above the lanes (TOP), 30 for each lane
        // (LANE) and 6 below, so four lanes take 166. A change on one side needs the other. The
        // width is only a start value, as the script fits it to the page.
        Raw("<div class=\"tl-wrap\"><canvas id=\"tl-canvas\" width=\"1100\" height=\"" +
            Num(40 + 30 * static_cast<long long>(v.lanes.size()) + 6) +
            "\"></canvas></div>\n<div id=\"tl-list\"></div>\n");
        // The data: per lane the days as pairs (days after the previous
        // one, records), then the listed records (local seconds, lane, SN,
        // report line).
        std::string sData = "{\"lanes\":[";
        for (std::size_t i = 0; i < v.lanes.size(); ++i) {
            const TimelineLane& l = v.lanes[i];
            // The position of a lane in this array is its number: the records further down name
            // their lane by it, and the script draws the lanes in this order.
            sData += i == 0 ? "{\"name\":\"" : ",{\"name\":\"";
            AppendJsonText(sData, l.sName);
            sData += "\",\"days\":[";
            // Starts again for every lane, so the first pair of each holds the day number itself
            // and the later ones the distance from the day before. Days 20000 and 20003 with 5 and
            // 2 records become 20000,5,3,2, and the script adds the distances up again. The days
            // must ascend, as the script searches them by halving.
            std::int64_t llPrev = 0;
            for (std::size_t k = 0; k < l.days.size(); ++k) {
                if (k != 0)
                    sData += ',';
                sData += std::to_string(l.days[k].first - llPrev) + "," +
                         std::to_string(l.days[k].second);
                llPrev = l.days[k].first;
            }
            sData += "]}";
        }
        // The script reads these by position: first listed day, last listed day and the second
        // from which the first one is listed. The end of the export is a second too, and the
        // opening view runs from 28 days before it to one day after.
        sData += "],\"detail\":[" + std::to_string(v.nDetailFirst) + "," +
                 std::to_string(v.nDetailLast) + "," + std::to_string(v.llDetailFrom) +
                 "],\"end\":" + std::to_string(v.llEnd) + ",\"records\":[";
        // The records must be in ascending order of time, because the script finds the visible
        // ones by halving the list.
        for (std::size_t i = 0; i < v.records.size(); ++i) {
            const TimelineRecord& r = v.records[i];
            sData += i == 0 ? "[" : ",[";
            // A record without a serial number gets null, which the script shows as an empty cell,
            // so that it differs from a number 0.
            sData += std::to_string(r.llLocal) + "," + std::to_string(r.nLane) + "," +
                     (r.dwSN ? std::to_string(*r.dwSN) : std::string("null")) + ",\"";
            // The message is free text from a log, so it passes through the JSON escaping, which
            // also keeps it from closing the script element.
            AppendJsonText(sData, r.sMessage);
            sData += "\"]";
        }
        sData += "]}";
        // The type makes the browser keep the content as text and not run it. Text in a script
        // element is not decoded as markup, so HTML escapes would arrive as they stand; this is
        // why the data goes out through Raw and was escaped as JSON.
        Raw("<script type=\"application/json\" id=\"tl-data\">");
        Raw(sData);
        Raw("</script>\n<script>\n");
        // The script parses the data and draws at once, so the canvas, the buttons and the data
        // must already stand above it. For each view it picks the first bar width that makes a bar
        // about 5 pixels wide or more. Bars of a day or longer add up the daily counts. Finer bars
        // count the listed records, and a day without them keeps one light bar for its whole
        // count. Heights grow with the logarithm of the count, so that a few records stay visible
        // beside thousands.
        Raw(kTimelineScript);
        Raw("</script>\n");
    }

    // The changes since the old export: counts per area that add up to the
    // rows of the table below them.
    void Changes(const ChangesView& c)
    {
        Raw("<section id=\"changes\">\n<h2>Changes since ");
        Text(c.sSince.empty() ? std::string("the old export") : c.sSince);
        Raw("</h2>\n<p>Compared with the export in <code>");
        Text(c.sOldDir);
        // The total is the number of rows, and the counts per area that follow should add up to
        // it.
        Raw("</code>: <span id=\"changes-total\">" + Group(c.rows.size()) + "</span> changes");
        // Used only as a flag: empty until the first area is written and "x" afterwards. It
        // chooses between the opening bracket and a comma, and at the end whether a bracket must
        // be closed. Two areas read "3 changes (nodes 2, alerts 1)." and none reads "0 changes."
        std::string sParts;
        for (const auto& [sArea, n] : c.counts) {
            Raw(sParts.empty() ? " (" : ", ");
            sParts = "x";
            Raw("<span class=\"changes-count\" data-area=\"");
            Text(sArea);
            Raw("\">");
            Text(sArea);
            Raw(" " + Group(n) + "</span>");
        }
        Raw(sParts.empty() ? ".</p>\n" : ").</p>\n");
        if (!c.sNote.empty()) {
            Raw("<p class=\"hint\">");
            Text(c.sNote);
            Raw("</p>\n");
        }
        // Leaves before the table, so this branch has to close the section itself.
        if (c.rows.empty()) {
            Raw("<p>Nothing changed.</p>\n</section>\n");
            return;
        }
        Raw("<table class=\"changes\"><thead><tr><th>Area</th><th>What</th><th>Key</th>"
            "<th>Field</th><th>Before</th><th>Now</th><th>Note</th></tr></thead>\n<tbody>\n");
        for (const ChangeRow& r : c.rows) {
            Raw("<tr data-area=\"");
            Text(r.sArea);
            Raw("\">");
            // The fields are taken in the order of the headings above, so a new column has to be
            // added in both places at the same position. Pointers avoid a copy of seven strings
            // per row.
            for (const std::string* p :
                 {&r.sArea, &r.sWhat, &r.sKey, &r.sField, &r.sOld, &r.sNew, &r.sNote}) {
                Raw("<td>");
                Text(*p);
                Raw("</td>");
            }
            Raw("</tr>\n");
        }
        Raw("</tbody></table>\n</section>\n");
    }

    void FileLink(const std::string& sFile)
    {
        Raw("<li><a href=\"");
        // The address needs the encoded name, while the reader sees the name as it is.
        Text(UrlEncodeName(sFile));
        Raw("\">");
        Text(sFile);
        Raw("</a></li>\n");
    }

    void Files()
    {
        Raw("<h2 id=\"files\">Reports</h2>\n<ul class=\"files\">\n");
        // The list keeps the model's order, and an empty one leaves an empty list under the
        // heading.
        for (const std::string& s : m.reportFiles)
            FileLink(s);
        Raw("</ul>\n<p>The two images of every node are linked from its row of the "
            "<a href=\"#health\">health table</a>.</p>\n");
    }

    void Script()
    {
        // The layout's measures, for the script's own layout.
        Raw("<script>\nvar KV_LAYOUT = {cw: " + Num(kCellWidth) + ", ch: " + Num(kCellHeight) +
            ", nw: " + Num(kNodeWidth) + ", nh: " + Num(kNodeHeight) + ", bw: " + Num(kBaseWidth) +
            ", pad: " + Num(kBlockPad) + ", gap: " + Num(kItemGap) + ", margin: " + Num(kMargin) +
            ", minCols: " + Num(kMinLeafColumns) + ", maxBlock: " + Num(kMaxBlockWidth) + "};\n");
        // Follows the measures within the same script element, because the first thing this text
        // does is to read KV_LAYOUT.
        Raw(kPageScript);
        Raw("</script>\n");
    }

    // Not owned. The other members are derived from it or filled while it is read, so it must not
    // change during the rendering.
    const OverviewModel& m;
    // Parallel to m.nodes: filled once by the constructor and only read afterwards.
    std::vector<NodeHealth> m_health;
    // Leads from a serial number to the index in m.nodes, for nodes in the tree only. ParentText
    // uses it to name the type of a parent.
    std::unordered_map<std::uint32_t, std::size_t> m_treeIndex;
    // The page as written so far. Render moves it to the caller at the end.
    std::string m_out;
};

} // namespace

// The Page lives only for this call, which is long enough, as the string it returns owns its text
// and refers neither to the Page nor to the model.
std::string RenderOverview(const OverviewModel& model)
{
    return Page(model).Render();
}

} // namespace kv::overview
