// Playing together: the page in a room of keglarix-server, the server that
// serves the site. The page's WebSocket carries the room's stream to the
// program (keglarix-together.js), which runs it as every client does, and
// its keys to the server. Loaded only by a page that makes or joins a room.
'use strict';

const together = (() => {
  const firstPause = 100;
  const longestPause = 5000;
  // What the program asks of the room (keglarix.room).
  const room = { seat: 0, seats: 0, head: '', take, send, wait, turn, refused, runs };
  const heard = [];  // what the program has not taken yet
  let code = '';
  let socket = null;
  let have = 0;  // events heard
  let rejoining = false;
  let pause = firstPause;
  let lost = false;
  // From the moment the server is lost until the program has heard that the
  // page joined again, no key is sent: the program then sends again every key
  // the server has not dealt with (it takes each numbered key once).
  let held = false;
  let waiter = null;
  let joined = null;  // resolves once the seat and the stream's head are known
  let refusedAt = -Infinity;

  // A seat's token is the tab's: a reload keeps the seat, another tab takes another.
  const tokenKey = () => `keglarix.seat.${code}`;

  function hear(item) {
    heard.push(item);
    if (waiter) waiter();
    keglarix.wakeUp();
  }

  function take() {
    const item = heard.length ? heard.shift() : null;
    if (item === 'j') held = false;
    return item;
  }

  function wait() {
    if (heard.length) return Promise.resolve();
    return new Promise((resolve) => {
      waiter = () => {
        waiter = null;
        resolve();
      };
    });
  }

  function send(keys, atNs, atWait, number) {
    if (!held && socket && socket.readyState === WebSocket.OPEN) {
      socket.send(JSON.stringify({ keys: keys.split(' '), t: atNs, wait: atWait, n: number }));
    }
  }

  function say(text, lasting = false) {
    document.getElementById('room-status').textContent = text;
    if (!lasting) announce(text);
  }

  function takeMessage(message) {
    if ('seat' in message) {
      if (message.token) sessionStorage.setItem(tokenKey(), message.token);
      room.seat = message.seat;
      document.body.dataset.seat = String(message.seat);
      rejoining = room.head !== '';
      showSeat();
    }
    if ('seats' in message) {
      room.seats = message.seats;
      hear(`s ${message.seats}`);
    }
    if ('head' in message && room.head === '') room.head = message.head;
    if ('from' in message && message.from <= have) {
      const events = message.events || [];
      // After joining again, the first events are all the server has.
      if (rejoining) hear('j');
      rejoining = false;
      for (const line of events.slice(have - message.from)) hear(`e ${line}`);
      have = Math.max(have, message.from + events.length);
    }
    if (message.refused) hear(`r ${message.refused}`);
    if ('taken' in message) hear(`t ${message.taken}`);
    if (joined && room.head !== '') joined();
  }

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
    socket = new WebSocket(`${scheme}://${location.host}/rooms/${code}`);
    socket.onopen = () => {
      const token = sessionStorage.getItem(tokenKey());
      socket.send(JSON.stringify({ join: token ? { token, have } : { have } }));
      if (lost) say(`Back in room ${code}.`);
      lost = false;
      pause = firstPause;
    };
    socket.onmessage = (event) => {
      try {
        takeMessage(JSON.parse(event.data));
      } catch (error) {
        // A message this page cannot read is passed over, as the program's clients do.
      }
    };
    socket.onclose = () => {
      socket = null;
      lost = true;
      held = true;
      // A join the program has not heard of yet is not the one it goes on
      // from: the next one is, so that it sends its keys again once.
      for (let i = heard.length - 1; i >= 0; i--) if (heard[i] === 'j') heard.splice(i, 1);
      say(`Lost the server: joining again in ${(pause / 1000).toFixed(1)} s.`);
      setTimeout(connect, pause);
      pause = Math.min(pause * 2, longestPause);
    };
  }

  function link() {
    return `${location.origin}${location.pathname}?room=${code}`;
  }

  function showSeat() {
    const seat = room.seat ? `seat ${room.seat}${room.seat === 1 ? ', the host' : ''}` : 'watching';
    document.getElementById('room-seat').textContent = `Room ${code}, ${seat}.`;
  }

  // The room's panel, beside the tools: whose turn it is, the link to share.
  function setUpPanel() {
    const panel = document.createElement('section');
    panel.id = 'room';
    panel.setAttribute('aria-label', 'Room');
    panel.innerHTML = '<p id="room-turn"></p><p><span id="room-seat"></span> '
      + '<label>Invite with <input id="room-link" readonly size="48"></label> '
      + '<button id="room-copy">Copy link</button></p><p id="room-status"></p>';
    document.getElementById('tools').before(panel);
    document.getElementById('play-together').hidden = true;
    document.getElementById('room-link').value = link();
    document.getElementById('room-copy').onclick = async () => {
      const field = document.getElementById('room-link');
      try {
        await navigator.clipboard.writeText(field.value);
      } catch (error) {
        field.select();
        document.execCommand('copy');
      }
      announce('Copied the link to the room.');
    };
    showSeat();
  }

  function whoseTurn(keyboardSeat, player, name) {
    const who = name || (player ? `Player ${player}` : '');
    if (keyboardSeat === room.seat) return who ? `Your turn: ${who} (seat ${keyboardSeat}).` : 'Your keys (seat 1, the host).';
    if (!who) return `The host's keys (seat ${keyboardSeat}).`;
    return `${who}'s turn (seat ${keyboardSeat}).`;
  }

  // The program tells whose keys the game takes now.
  function turn(keyboardSeat, player, name) {
    const text = whoseTurn(keyboardSeat, player, name);
    document.body.dataset.turn = String(keyboardSeat);
    const shown = document.getElementById('room-turn');
    if (shown.textContent === text) return;
    shown.textContent = text;
    announce(text);
  }

  // A key pressed while the keyboard is another seat's (said once a while).
  function refused(keyboardSeat) {
    if (performance.now() - refusedAt < 2000) return;
    refusedAt = performance.now();
    say(room.seat ? `Not your turn: the keys are seat ${keyboardSeat}'s.` : 'You are watching: the keys are the players\'.');
  }

  // The program runs the game from the stream's start: once on joining, and
  // again whenever it has fallen out of step with the room's game.
  function runs() {
    document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
  }

  // Joins room `roomCode`: resolves once the page holds its seat and the
  // stream's head, so that the program can start.
  async function join(roomCode) {
    if (!/^[A-Za-z0-9]{1,16}$/.test(roomCode)) throw new Error(`"${roomCode}" is not a room's code`);
    code = roomCode.toUpperCase();
    const response = await fetch(`/rooms/${encodeURIComponent(code)}`, { cache: 'no-store' }).catch(() => null);
    if (!response || !response.ok) throw new Error(`no room ${code} on this server`);
    keglarix.room = room;
    setUpPanel();
    const ready = new Promise((resolve) => { joined = resolve; });
    connect();
    await ready;
    joined = null;
  }

  // Makes a room on the server and goes there; its panel shows the link.
  async function makeRoom() {
    let answer = null;
    try {
      const response = await fetch('/rooms', { method: 'POST' });
      answer = response.ok ? await response.json()
        : { why: (await response.text()).trim() || `the server answered ${response.status}` };
    } catch (error) {
      answer = { why: 'this site is not served by keglarix-server' };
    }
    if (!answer.room) {
      tell(`Cannot make a room: ${answer.why}.`);
      return;
    }
    location.search = `?room=${answer.room}`;
  }

  return { join, makeRoom };
})();
