#!/usr/bin/env python3
"""A TCP proxy that delays every chunk, each way, by DELAY_MS plus or minus
JITTER_MS (uniform, never below zero, order kept), and logs the WebSocket
text messages it passes: a client's as it leaves the client, a server's as it
reaches the client.

    delay_proxy.py LISTEN_PORT SERVER_PORT DELAY_MS JITTER_MS LOG

Prints "listening on PORT" once it listens (LISTEN_PORT 0: any free port).
Each line of LOG: connection number, c2s or s2c, seconds (monotonic), text.
"""
import asyncio
import random
import sys
import time


class Frames:
    """WebSocket frames of one direction, after the HTTP upgrade."""

    def __init__(self):
        self.buffer = b""
        self.upgraded = False

    def feed(self, data):
        self.buffer += data
        texts = []
        if not self.upgraded:
            end = self.buffer.find(b"\r\n\r\n")
            if end < 0:
                return texts
            self.buffer = self.buffer[end + 4:]
            self.upgraded = True
        while len(self.buffer) >= 2:
            opcode = self.buffer[0] & 15
            masked = self.buffer[1] & 128
            length = self.buffer[1] & 127
            at = 2
            if length == 126:
                if len(self.buffer) < 4:
                    break
                length = int.from_bytes(self.buffer[2:4], "big")
                at = 4
            elif length == 127:
                if len(self.buffer) < 10:
                    break
                length = int.from_bytes(self.buffer[2:10], "big")
                at = 10
            key = b""
            if masked:
                key = self.buffer[at:at + 4]
                at += 4
            if len(self.buffer) < at + length:
                break
            payload = self.buffer[at:at + length]
            self.buffer = self.buffer[at + length:]
            if masked:
                payload = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
            if opcode == 1:
                texts.append(payload.decode("utf-8", "replace"))
        return texts


def main():
    listen_port, server_port = int(sys.argv[1]), int(sys.argv[2])
    delay, jitter = float(sys.argv[3]) / 1000, float(sys.argv[4]) / 1000
    log = open(sys.argv[5], "w", buffering=1)
    count = [0]

    def write(number, direction, texts):
        now = time.monotonic()
        for text in texts:
            log.write(f"{number} {direction} {now:.6f} {text}\n")

    async def pump(reader, writer, number, direction):
        frames = Frames()
        queue = asyncio.Queue()
        last = [0.0]

        async def deliver():
            while True:
                due, data = await queue.get()
                if data is None:
                    writer.close()
                    return
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
                if direction == "s2c":
                    write(number, direction, frames.feed(data))

        task = asyncio.ensure_future(deliver())
        while True:
            data = await reader.read(65536)
            now = time.monotonic()
            due = max(last[0], now + max(0.0, delay + random.uniform(-jitter, jitter)))
            last[0] = due
            if direction == "c2s" and data:
                write(number, direction, frames.feed(data))
            await queue.put((due, data or None))
            if not data:
                break
        await task

    async def connection(reader, writer):
        count[0] += 1
        number = count[0]
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", server_port)
        await asyncio.gather(pump(reader, up_writer, number, "c2s"), pump(up_reader, writer, number, "s2c"),
                             return_exceptions=True)

    async def serve():
        server = await asyncio.start_server(connection, "127.0.0.1", listen_port)
        print("listening on", server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
