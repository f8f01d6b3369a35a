// The program's tones, played through Web Audio. Browsers let a page make
// sound only after the user did something on it: audio starts with the
// first key or touch.

let audio = null;
let audioOffset = 0;  // audio time minus page time, in seconds
const sounding = new Set();
// A little behind the program's clock, so that a tone that starts at the
// next player period is not already late when it reaches the audio.
const audioLagS = 0.02;

export function startAudio() {
  if (audio === null) {
    try {
      audio = new AudioContext();
    } catch (error) {
      audio = false;
      return;
    }
  }
  if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
}

function audioTime(pageMs) {
  if (sounding.size === 0) audioOffset = audio.currentTime - performance.now() / 1000 + audioLagS;
  return pageMs / 1000 + audioOffset;
}

// The frequencies of the last tones, for the page's tests.
export const toneLog = [];

// A square wave from `startMs` to `endMs` of the page's clock.
export function tone(startMs, endMs, frequency) {
  toneLog.push(frequency);
  if (toneLog.length > 100) toneLog.shift();
  if (!audio || audio.state !== 'running') return;
  const start = Math.max(audioTime(startMs), audio.currentTime);
  const end = audioTime(endMs);
  if (end <= start) return;
  const oscillator = audio.createOscillator();
  oscillator.type = 'square';
  oscillator.frequency.value = frequency;
  const gain = audio.createGain();
  gain.gain.value = 0.15;
  oscillator.connect(gain).connect(audio.destination);
  oscillator.onended = () => sounding.delete(oscillator);
  sounding.add(oscillator);
  oscillator.start(start);
  oscillator.stop(end);
}

export function silence() {
  for (const oscillator of sounding) oscillator.stop();
  sounding.clear();
}
