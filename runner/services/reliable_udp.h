// Reliable UDP over the script's UDP sockets: sequenced packets with a CRC,
// kept until acknowledged and sent again every 3 s without one; the receiver
// drops damaged packets and duplicates and sends back, once a second per
// sender, the numbers it has received. Delivery order is not restored.
// Sequence numbers are no secret (one counter for all), so an
// acknowledgement removes a packet only when it comes from the address (as
// resolved when the packet went), port and socket the packet went to.
//
// Invariant: every pending record is on the list (oldest sending first) and
// in the index by its sequence number, once; every peer is on the peer list
// (oldest first) and in the index by its key, once. Both are bounded: at the
// pending bound acknowledgement lists give way (oldest first) before new
// packets are refused; at the peer bound the oldest peer is forgotten with
// its pending lists. An acknowledgement list gives up after a bounded number
// of resends. A peer's ring holds at most 254 numbers not yet acknowledged.
// Records and peers belong to a socket id and end with its socket (destroyed,
// or closed by a failed connect), before the id can be given again.
#pragma once

#include <cstdint>

struct RelySettings {
    int32_t maxPending = 4096;
    int64_t maxPendingBytes = 16 * 1024 * 1024;
    int32_t maxPeers = 1024;
    // An acknowledgement list is sent again at most this many times (the
    // game's own packets are resent until acknowledged).
    int32_t ackListResends = 8;
};
RelySettings& Rely_Settings();

constexpr int32_t kRelyHeaderSize = 12;
constexpr int kRelyRing = 255;

// network_send_udp on a reliable socket: the payload's size when it went
// whole, -4 when only the header (or less) went or the packet was refused,
// else the negative result of the send. A socket already closed keeps no
// packet (-1): none could ever go from it.
int32_t Rely_Send(int socketId, const char* host, int port, const uint8_t* bytes, int32_t size);
// Where the payload starts in the datagram (it runs to the end), or -1 when
// nothing is to be delivered.
int32_t Rely_Receive(int socketId, const uint8_t* datagram, int32_t length, const char* address, int port);
// Every frame after the socket poll: acknowledgements, then one resend.
void Rely_Update();
// Forgets every pending packet and peer (shut-down and tests).
void Rely_Reset();
// Forgets the packets pending on a socket id and the peers heard there: the
// socket has ended, and the id's next socket must not send or acknowledge
// for it.
void Rely_ForgetSocket(int socketId);

int32_t Rely_PendingCount();
int32_t Rely_PeerCount();
// The sequence number the next packet will take.
uint32_t Rely_NextSequence();
