// The world honours table of the server that serves the page: its view, a
// page of entries at a time, from which any entry's replay plays, and the
// sending of this game's replay to it (the Submit button). Loaded when first
// used, so that the play visit stays small.
'use strict';

var world = (() => {
  let dialog = null;
  let shownPage = 1;

  function cell(text) {
    const td = document.createElement('td');
    td.textContent = String(text);
    return td;
  }

  // One entry: its place, name and score, and a link that plays its replay.
  function row(entry) {
    const tr = document.createElement('tr');
    tr.append(cell(entry.place), cell(entry.name), cell(entry.score));
    const link = document.createElement('a');
    link.href = '?replay=' + encodeURIComponent(entry.replay.replace(/^\//, ''));
    link.textContent = 'Play';
    link.setAttribute('aria-label', `Play the game of ${entry.name}'s ${entry.score}`);
    const play = document.createElement('td');
    play.append(link);
    tr.append(play);
    return tr;
  }

  function build() {
    dialog = document.createElement('dialog');
    dialog.id = 'world';
    dialog.setAttribute('aria-labelledby', 'world-title');
    dialog.innerHTML = '<h2 id="world-title">World table</h2><p id="world-status" aria-live="polite"></p>'
      + '<table><thead><tr><th scope="col">Place</th><th scope="col">Name</th><th scope="col">Score</th>'
      + '<th scope="col">Replay</th></tr></thead><tbody></tbody></table>'
      + '<button id="world-previous">Previous page</button> <button id="world-next">Next page</button>'
      + '<form method="dialog"><button>Close</button></form>';
    document.body.append(dialog);
    dialog.querySelector('#world-previous').onclick = () => show(shownPage - 1);
    dialog.querySelector('#world-next').onclick = () => show(shownPage + 1);
    dialog.addEventListener('close', () => screenCanvas.focus());
  }

  // Shows a page of the table, asking the server for it.
  async function show(number = 1) {
    if (!dialog) build();
    if (!dialog.open) dialog.showModal();
    const status = dialog.querySelector('#world-status');
    let listed;
    try {
      const response = await fetch(`honours?page=${number}`, { cache: 'no-store' });
      if (!response.ok) throw new Error((await response.text()).trim());
      listed = await response.json();
    } catch (error) {
      status.textContent = `The world table cannot be had: ${error.message}`;
      return;
    }
    shownPage = listed.page;
    dialog.querySelector('tbody').replaceChildren(...listed.entries.map(row));
    status.textContent = listed.total === 0 ? 'No game in the world table yet.'
      : `Page ${listed.page} of ${listed.pages}: ${listed.total} ${listed.total === 1 ? 'entry' : 'entries'}.`;
    dialog.querySelector('#world-previous').disabled = !listed.previous;
    dialog.querySelector('#world-next').disabled = !listed.next;
  }

  // Sends the replay; the server runs it again and says what it entered.
  async function submit(bytes) {
    let response, text;
    try {
      response = await fetch('replays', { method: 'POST', body: bytes, cache: 'no-store' });
      text = (await response.text()).trim();
    } catch (error) {
      tell(`The replay could not be sent: ${error.message}`, true);
      return;
    }
    if (response.status !== 201) {
      tell(`The world table did not take the replay: ${text}`, true);
      return;
    }
    const players = JSON.parse(text).entered.flatMap((game) => game.players);
    tell('Entered in the world table: ' + players.map((p) => `${p.name} ${p.score}`).join(', ') + '.', true);
  }

  return { show, submit };
})();
