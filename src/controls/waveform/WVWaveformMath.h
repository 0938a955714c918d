#pragma once
// The waveform views' arithmetic as plain functions: reducing decoded sound
// to an overview, coalescing it for drawing, mapping samples to x, range
// selection with the mouse, and the playhead and seek times.

#include "controls/ControlRange.h"

#include <QTransform>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace tessaly {

// Sound is reduced in blocks of this many samples, each giving two values.
inline constexpr std::size_t kWVReductionBlock = 128;
// At most this many points are kept for drawing.
inline constexpr std::size_t kWVMaxDrawnPoints = 2000;

// Appends the overview of one buffer of mono samples to `out`: for every
// whole block of 128, cut into 4 groups of 32, the largest of the groups'
// positive means and then the smallest of their negative means (0 for a
// group without such samples); a shorter remainder appends the mean of its
// positive samples twice.
void wvReduceSamples(const float* samples, std::size_t count, std::vector<float>& out);

// Coalesces n values into m (even, at least 2): pair i covers the values
// from round(r*i) to round(r*(i+1)), r = n / (m/2); its first value is the
// largest of them and 0, its second the smallest of them and 0.
void wvCoalesceSamples(const float* samples, std::size_t n, float* out, std::size_t m);

// The signal view's transform, y upwards: sample index -> x across the
// width, value -> y around the middle (yScale: 1 for the signal view, the
// vertical scale / 2 for the waveform). A length below 2 spans nothing.
QTransform wvSampleTransform(double width, double height, quint64 length, double yScale);
double wvSampleToX(double width, quint64 length, quint64 sample);
quint64 wvXToSample(double width, quint64 length, double x);

// Mouse selection over samples.
struct WVSelection {
  ControlRange range;   // {kNotFound, 0}: nothing selected
  quint64 anchor = 0;   // the end that stays while dragging
};
// A press at sample s: a new empty selection there, or with Shift held and a
// selection, one end of it moved (the nearer one inside it, the far one
// kept when s lies outside).
WVSelection wvSelectionForPress(const ControlRange& current, quint64 s, bool shift);
// A drag to sample s: from the anchor to s, in either order.
ControlRange wvSelectionForDrag(quint64 anchor, quint64 s);
// The button comes up: an empty selection is no selection.
ControlRange wvSelectionForRelease(const ControlRange& current);

// The vertical scale after a scroll of deltaY lines (up is positive): a
// hundredth less per line, never below 0.
double wvVerticalScaleAfterScroll(double scale, double deltaY);

// The playhead's sample index for a time: round(seconds / duration * length),
// 0 (no playhead) when the duration is unknown.
quint64 wvPlayheadPosition(double seconds, double duration, quint64 length);
// The time of a sample index of an overview that spans the whole duration:
// the inverse of the playhead's mapping.
double wvSeekTime(quint64 sample, quint64 length, double duration);

}  // namespace tessaly
