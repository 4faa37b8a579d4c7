// What a screen reader hears, through an ARIA live region: a new screen read
// whole in reading order, then what changes on it; a message that comes and
// goes while the game is busy; the balls, totals and scores of the game's
// log; and what the page's tools did.
'use strict';

const announcer = { region: null, logRead: 0, names: [], totals: new Map(), last: [], seen: new Map(),
  shown: [], spoken: new Map() };
// Everything said since the page began, in order.
const transcript = [];

function announce(text) {
  if (!text) return;
  transcript.push(text);
  announcer.region = announcer.region || document.getElementById('announce');
  const line = document.createElement('div');
  line.textContent = text;
  announcer.region.append(line);
  while (announcer.region.childNodes.length > 20) announcer.region.firstChild.remove();
}

// ---- Screens, as rows of text

const boxDrawing = /[\u2500-\u257f]/;

function plain(row) {
  return row.trim().replace(/\s+/g, ' ');
}

function spoken(row) {
  const text = plain(row);
  // The score sheet's heading: its columns are the frames.
  return /^Name 1 2 3 4 5 6 7 8 9 10 TOTAL$/.test(text) ? 'Score sheet.' : text;
}

// Rows worth reading: not empty, not the lines of a drawn table (the sheet's
// marks and totals come from the log), not the number of an empty place.
function readable(row) {
  const text = row.trim();
  return text !== '' && !boxDrawing.test(text) && !/^\d+$/.test(text);
}

// The parts of a row that stand apart (three spaces or more between them).
function fieldsOf(row) {
  return row.trim().split(/\s{3,}/).map(spoken);
}

// What a row that changed in place says: nothing while a name or an answer
// is typed into it, else only what is new (a question written over part of
// a heading is read without the heading).
function changeOf(before, row) {
  if (!readable(row)) return [];
  const [was, now] = [(before || '').trimEnd(), row.trimEnd()];
  if (was.trim() && (now.startsWith(was) || was.startsWith(now))) return [];
  const old = new Set(fieldsOf(was));
  const added = fieldsOf(now).filter((field) => !old.has(field));
  return added.length ? [added.join(' ')] : [];
}

// The lane and the score sheet come back every turn: read again, only their
// rows that changed and their prompts are told.
function returnsEveryTurn(rows) {
  return rows[0].length === 40 || rows.some((row) => boxDrawing.test(row));
}

function isPrompt(text) {
  return /\?|Press /.test(text);
}

// A screen that comes back having lost a line that was no question (the
// practice's heading over the lane) stands for something new: it is read whole.
function lostItsHeading(rows, before) {
  return before.some((row, i) => readable(row) && !isPrompt(row) && !readable(rows[i]));
}

function rowsToSay(rows) {
  const changed = rows.map((row, i) => i).filter((i) => rows[i].trimEnd() !== (announcer.last[i] || '').trimEnd());
  const newScreen = rows[0].length !== (announcer.last[0] || '').length || changed.length > 3;
  if (!newScreen) return changed.flatMap((i) => changeOf(announcer.last[i], rows[i]));
  let before = returnsEveryTurn(rows) ? announcer.seen.get(rows.find(readable)) : null;
  if (before && lostItsHeading(rows, before)) before = null;
  return rows.filter((row, i) => readable(row) && (!before || row !== before[i] || isPrompt(row))).map(spoken);
}

// The game waits for a key on a new picture: tell what it says.
function screenAtWait(text) {
  const rows = text.split('\n').slice(0, 25);
  announceLog();
  announceGone(rows);
  const said = rowsToSay(rows);
  announcer.last = rows;
  if (returnsEveryTurn(rows)) announcer.seen.set(rows.find(readable), rows);
  for (const line of said) announce(line);
}

// A text screen shown while the game is busy: a row written then may be
// gone by the next wait ("NOT ENOUGH LETTERS"); it is told once it is gone.
// A question gone before the game waited was never asked (the sheet's
// prompt row, drawn again on the way to Game Over).
function screenShown(text) {
  const rows = text.split('\n').slice(0, 25);
  rows.forEach((row, i) => {
    if (!readable(row) || isPrompt(row) || row === announcer.last[i]) return;
    const line = plain(row);
    if (!announcer.shown.includes(line)) announcer.shown.push(line);
    announcer.spoken.set(line, spoken(row));
  });
}

// Tells the rows shown while the game was busy that the wait's screen has
// lost (a row that was still being drawn is on it: it holds what was drawn).
function announceGone(rows) {
  const now = rows.map(plain);
  for (const line of announcer.shown) if (!now.some((row) => row.includes(line))) announce(announcer.spoken.get(line));
  announcer.shown = [];
  announcer.spoken.clear();
}

// ---- The game's log

function playerName(number) {
  return announcer.names[number - 1] || `Player ${number}`;
}

function textOfEvent(event) {
  switch (event.event) {
    case 'setup':
      announcer.names = event.names;
      return '';
    case 'ball':
      if (event.gutter) return 'Gutter ball.';
      if (event.standing.length === 0) return event.ball === 1 ? 'Strike!' : 'Spare!';
      return `${event.pins} ${event.pins === 1 ? 'pin' : 'pins'}; standing ${event.standing.join(', ')}.`;
    case 'total': {
      // A total is told once, though the sheet may write it again.
      const place = `${event.player}:${event.frame}`;
      if (announcer.totals.get(place) === event.total) return '';
      announcer.totals.set(place, event.total);
      return `${playerName(event.player)}, frame ${event.frame}: ${event.total}.`;
    }
    case 'game_over':
      announcer.totals.clear();
      document.getElementById('submit-replay').hidden = false;
      return `Final ${event.players.length === 1 ? 'score' : 'scores'}: `
        + event.players.map((name, i) => `${name} ${event.scores[i]}`).join(', ') + '.';
    default:
      return '';
  }
}

// Tells the log's new events (the page reads the file the program writes).
function announceLog() {
  if (mode === 'script') return;
  let bytes;
  try {
    bytes = FS.readFile(logPath);
  } catch (error) {
    return;
  }
  if (bytes.length <= announcer.logRead) return;
  const text = new TextDecoder().decode(bytes.subarray(announcer.logRead));
  const end = text.lastIndexOf('\n');
  if (end < 0) return;
  announcer.logRead += new TextEncoder().encode(text.slice(0, end + 1)).length;
  for (const line of text.slice(0, end).split('\n')) announce(textOfEvent(JSON.parse(line)));
}
