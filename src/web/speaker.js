// The page's speaker, an audio worklet: the tones (in page milliseconds, with
// the page's time less the audio clock's) go to the synthesis the window
// plays too, speaker.wasm, handed over by the page.
'use strict';

class Speaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.synth);
    this.synth = new WebAssembly.Instance(module).exports;
    this.synth._initialize();
    this.synth.synth_start(sampleRate);
    this.offset = null;  // page time less audio time
    this.waiting = [];   // tones the synthesis has no room for yet
    this.taken = 0;      // tones come so far
    this.port.onmessage = (event) => {
      const { offset, tone, ask } = event.data;
      if (tone) {
        this.offset = offset;
        this.waiting.push(tone);
        this.taken++;
        this.handOver();
      }
      // Asked, it answers how many tones have come: all sent before the question.
      if (ask) this.port.postMessage({ taken: this.taken });
    };
  }
  handOver() {
    while (this.waiting.length) {
      const tone = this.waiting[0];
      if (!this.synth.synth_add(tone.start, tone.end, tone.frequency)) return;
      this.waiting.shift();
    }
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.offset === null) return true;
    this.handOver();
    const at = this.synth.synth_fill(out.length, currentTime * 1000 + this.offset);
    out.set(new Float32Array(this.synth.memory.buffer, at, out.length));
    return true;
  }
}
registerProcessor('speaker', Speaker);
