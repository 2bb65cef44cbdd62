// A card's signal quality over the last minutes as a small line chart, drawn from numbers as SVG
// and described in words for a screen reader.

import { element, svgElement } from './dom.js';
import {
  captionOf,
  chartPoints,
  chartY,
  describeHistory,
  kChartHeight,
  kChartWidth,
  kWeakBelow,
  signalHistory,
} from './signalhistory.js';

export function signalChart() {
  const history = signalHistory();
  const line = svgElement('polyline', {
    class: 'signal-line',
    fill: 'none',
    'vector-effect': 'non-scaling-stroke',
  });
  const weak = svgElement('rect', {
    class: 'signal-weak',
    x: 0,
    y: chartY(kWeakBelow),
    width: kChartWidth,
    height: kChartHeight - chartY(kWeakBelow),
  });
  // Stretched to the card's width: the line is as wide as the card, whatever the screen.
  const chart = svgElement(
    'svg',
    {
      viewBox: `0 -4 ${kChartWidth} ${kChartHeight + 8}`,
      preserveAspectRatio: 'none',
      role: 'img',
    },
    weak,
    line,
  );
  const caption = element('p', { class: 'signal-caption', 'aria-hidden': 'true' });
  // The scale's marks where the line is drawn: the top, the weak band's edge, the bottom.
  const scale = element(
    'div',
    { class: 'signal-scale', 'aria-hidden': 'true' },
    element('span', { class: 'signal-mark-top' }, '100 %'),
    element('span', { class: 'signal-mark-weak' }, `${kWeakBelow} %`),
    element('span', { class: 'signal-mark-bottom' }, '0'),
  );
  const legend = element(
    'p',
    { class: 'signal-legend', 'aria-hidden': 'true' },
    element('span', { class: 'signal-swatch' }),
    ` weak: below ${kWeakBelow} %`,
  );
  const root = element(
    'div',
    { class: 'signal-chart', hidden: true },
    caption,
    element('div', { class: 'signal-plot' }, scale, chart),
    legend,
  );

  return {
    root,
    // quality: the signal_quality of a refresh; at: when it was read.
    add(quality, at = performance.now()) {
      history.add(at, quality);
      const samples = history.samples();
      // A line takes two readings: one alone is the meter's value already.
      root.hidden = samples.length < 2;
      line.setAttribute('points', chartPoints(samples));
      chart.setAttribute('aria-label', describeHistory(samples));
      caption.textContent = captionOf(samples);
    },
  };
}
