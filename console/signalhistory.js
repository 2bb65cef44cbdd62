// A modem's signal quality over the last minutes, as the refreshes read it, and what it tells.
// Times are milliseconds of a clock that only goes forward (performance.now()).

// Long enough to see a signal fading or coming back, short enough to fit a card's width.
export const kPeriodMs = 10 * 60 * 1000;

// Below it a signal is weak: the card's meter and the chart mark it.
export const kWeakBelow = 25;

// The chart's box: 100 wide, quality 100 at the top and 0 at the bottom.
export const kChartWidth = 100;
export const kChartHeight = 100;

// Where the quality is in the chart's box, from the top.
export function chartY(quality) {
  return kChartHeight - (quality / 100) * kChartHeight;
}

// [{at, quality}, ...] oldest first, of the period before the newest; a quality that is not a
// number leaves it as it was.
export function signalHistory(periodMs = kPeriodMs) {
  let samples = [];
  return {
    add(at, quality) {
      if (!Number.isFinite(quality)) {
        return;
      }
      samples = [...samples, { at, quality: Math.max(0, Math.min(100, quality)) }].filter(
        (sample) => sample.at >= at - periodMs,
      );
    },
    samples: () => samples,
  };
}

// "x,y x,y ...": the oldest at the left, the newest at the right; none for fewer than two
// samples, which make no line.
export function chartPoints(samples) {
  if (samples.length < 2) {
    return '';
  }
  const first = samples[0].at;
  const span = samples[samples.length - 1].at - first || 1;
  const round = (number) => Math.round(number * 100) / 100;
  return samples
    .map(({ at, quality }) => `${round(((at - first) / span) * kChartWidth)},${round(chartY(quality))}`)
    .join(' ');
}

function periodWords(ms) {
  // Readings closer than a second (a refresh asked for at once) span a second all the same.
  const seconds = Math.max(1, Math.round(ms / 1000));
  if (seconds < 60) {
    return seconds === 1 ? 'second' : `${seconds} seconds`;
  }
  const minutes = Math.round(seconds / 60);
  return minutes === 1 ? 'minute' : `${minutes} minutes`;
}

function range(samples) {
  const qualities = samples.map((sample) => sample.quality);
  return [Math.min(...qualities), Math.max(...qualities)];
}

// What a screen reader says of the chart: the value now and the range over the period.
export function describeHistory(samples) {
  if (samples.length === 0) {
    return '';
  }
  const now = samples[samples.length - 1].quality;
  if (samples.length === 1) {
    return `Signal quality: ${now} % now, the first reading.`;
  }
  const [low, high] = range(samples);
  const span = samples[samples.length - 1].at - samples[0].at;
  const spread = low === high ? `${now} % all along` : `between ${low} % and ${high} %`;
  return `Signal quality over the last ${periodWords(span)}: ${now} % now, ${spread}.`;
}

// The chart's caption, its period said as the description says it, and the range over it; none
// before the chart has a line to show.
export function captionOf(samples) {
  if (samples.length < 2) {
    return '';
  }
  const [low, high] = range(samples);
  const span = samples[samples.length - 1].at - samples[0].at;
  return `Signal over the last ${periodWords(span)}: ${low === high ? low : `${low}–${high}`} %`;
}
