// The network_* builtins: sockets, servers, sending and the shared settings.
#include <cstdio>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/services/net_server.h"
#include "runner/services/net_socket.h"
#include "runner/services/network_table.h"
#include "runner/services/platform_services.h"
#include "runner/services/reliable_udp.h"
#include "runner/vm/interpreter.h"

namespace {

// The instances and the count go unnamed, so no builtin checks how many arguments came; args must
// hold as many as Network_RegisterFunctions declares.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

void Report(const char* text) { Error_ReportScript(text, false); }

bool IsNumber(const RValue& v) {
    const uint32_t k = RValue_Kind(&v);
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// The socket of an id in use (a server's main socket for a server id).
zzSocket* SocketArg(RValue* args, int n) { return Network_SocketOf(ZZGI32(args, n)); }

// A socket entry for a connect: not free, not a server.
zzSocket* ConnectableArg(RValue* args, int n) {
    const NetworkSlot* slot = Network_Slot(ZZGI32(args, n));
    return slot && slot->inUse && !slot->server ? slot->socket : nullptr;
}

// The bytes of a send: size bytes from the start of the buffer. A size
// below 0 or beyond the buffer names bytes it does not hold: refused.
bool SendBytes(RValue* args, int bufferArg, int sizeArg, const uint8_t** bytes, int32_t* size) {
    IBuffer* b = Buffer_Get(ZZGI32(args, bufferArg));
    if (!b) return false;
    const double n = ZZGR(args, sizeArg);
    // Written as !(n >= 0) so that a NaN, which fails every comparison, is refused too. The test
    // comes before the cast: against a buffer of 64 bytes, 3e9 is refused instead of being cast
    // out of range, and 10.7 passes and becomes 10.
    if (!(n >= 0) || n > double(b->m_size)) return false;
    *bytes = b->m_pData;
    *size = int32_t(n);
    return true;
}

// The id must come straight from Network_AllocSlot, since the slot pointer is used without a null
// test. The slot holds the socket from here on, so Network_DestroySlot is the way to end it.
// Without a receive buffer Network_Update would skip the socket.
zzSocket* NewScriptSocket(int id, int32_t type) {
    zzSocket* s = new zzSocket(type);
    s->m_id = id;
    s->SetReceiveBuffer(kScriptSocketReceiveSize);
    Network_Slot(id)->socket = s;
    return s;
}

// Returns the slot's id, or -1 with the slot given back. Bound sockets and all UDP ones are opened
// here; an unbound TCP socket gets its entry without an Open call, and so does an unbound
// Bluetooth one after the report.
int CreateSocket(int32_t type, bool bound, int port) {
    Winsock_Start();
    const int id = Network_AllocSlot();
    if (id < 0) {
        Report("Cannot allocate any more sockets");
        return -1;
    }
    zzSocket* s = NewScriptSocket(id, type);
    if (type == kSocketBluetooth) Report("Error: Bluetooth not yet implemented");
    bool ok = type == kSocketTcp || type == kSocketUdp || (type == kSocketBluetooth && !bound);
    // An Open that returns an error but leaves a valid handle still counts as success.
    if (ok && (bound || type == kSocketUdp)) ok = s->Open() == 0 || s->m_handle != kNetInvalid;
    if (ok && bound) ok = s->Bind({Network_Settings().bindAddress, port}) == 0;
    if (!ok) {
        // This also closes and discards the socket made above, so a failed bind keeps neither the
        // handle nor the id.
        Network_DestroySlot(id);
        return -1;
    }
    return id;
}

QB_BUILTIN(F_NetworkCreateSocket) { RValue_SetReal(result, CreateSocket(ZZGI32(args, 0), false, 0)); }

QB_BUILTIN(F_NetworkCreateSocketExt) { RValue_SetReal(result, CreateSocket(ZZGI32(args, 0), true, ZZGI32(args, 1))); }

int CreateServer(RValue* args, bool raw) {
    Winsock_Start();
    const int32_t type = ZZGI32(args, 0);
    const int port = ZZGI32(args, 1);
    const int32_t maximum = ZZGI32(args, 2);
    if (maximum > kServerMaxClients) {
        char text[128];
        std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                      kServerMaxClients);
        Report(text);
        return -1;
    }
    if (maximum < 1) {
        Report("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    if (type == kSocketBluetooth) Report("Error: Bluetooth not yet implemented");
    const int id = Network_AllocSlot();
    if (id < 0) {
        Report("Cannot allocate anymore sockets");
        return -1;
    }
    zzServer* server = new zzServer(raw);
    // The server goes into the slot before Start, so that when Start fails Network_DestroySlot
    // finds it there and discards it.
    Network_Slot(id)->server = server;
    if (server->Start(type, port, maximum, false, Network_Settings().bindAddress) != 0) {
        Network_DestroySlot(id);
        return -1;
    }
    server->SetId(id);
    return id;
}

QB_BUILTIN(F_NetworkCreateServer) { RValue_SetReal(result, CreateServer(args, false)); }
QB_BUILTIN(F_NetworkCreateServerRaw) { RValue_SetReal(result, CreateServer(args, true)); }

// A blocking connect waits for the peer (and polls the servers meanwhile):
// refused in a run with a deadline.
bool WaitsForThePeer() { return !Network_Settings().nonBlockingConnect && VM_RefuseWait(); }

// A connect's result; one that failed and closed the socket ends its
// reliable packets and peers too.
int Connected(int id, const zzSocket* s, int result) {
    // A connect that failed with the handle still open keeps its reliable packets and peers,
    // because the socket can go on being used under the same id.
    if (result != 0 && s->m_handle == kNetInvalid) Rely_ForgetSocket(id);
    return result;
}

QB_BUILTIN(F_NetworkConnect) {
    if (!IsNumber(args[0]) || RValue_Kind(&args[1]) != VALUE_STRING || !IsNumber(args[2])) {
        Report("Illegal argument type");
        return RValue_SetReal(result, -1);
    }
    zzSocket* s = ConnectableArg(args, 0);
    if (!s) {
        // A missing socket cannot have connected.
        Report("Illegal socket index");
        return RValue_SetReal(result, -1);
    }
    Winsock_Start();
    // Asked only once the arguments have passed. With non-blocking connects set, the && stops
    // before VM_RefuseWait, so such a connect is not refused here.
    if (WaitsForThePeer()) return RValue_SetReal(result, -1);
    RValue_SetReal(result, Connected(ZZGI32(args, 0), s, s->ConnectWithHandshake(ZZGS(args, 1), ZZGI32(args, 2))));
}

QB_BUILTIN(F_NetworkConnectRaw) {
    zzSocket* s = ConnectableArg(args, 0);
    if (!s) {
        Report("Illegal socket index");
        return RValue_SetReal(result, -1);
    }
    Winsock_Start();
    if (WaitsForThePeer()) return RValue_SetReal(result, -1);
    RValue_SetReal(result, Connected(ZZGI32(args, 0), s, s->Connect(ZZGS(args, 1), ZZGI32(args, 2))));
}

QB_BUILTIN(F_NetworkSendPacket) {
    zzSocket* s = SocketArg(args, 0);
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    // SendBytes sets bytes and size only when it returns true, so neither may be used after a
    // failure. A missing socket or a size outside the buffer gives -1 without a report.
    if (!s || !SendBytes(args, 1, 2, &bytes, &size)) return RValue_SetReal(result, -1);
    RValue_SetReal(result, double(s->SendPacket(bytes, size)));
}

QB_BUILTIN(F_NetworkSendRaw) {
    zzSocket* s = SocketArg(args, 0);
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!s || !SendBytes(args, 1, 2, &bytes, &size)) return RValue_SetReal(result, -1);
    RValue_SetReal(result, double(s->Send(bytes, size)));
}

QB_BUILTIN(F_NetworkSendBroadcast) {
    // Tested ahead of SendBytes so that a bad buffer id is reported; a bad socket or size below
    // gives only -1.
    if (!Buffer_Get(ZZGI32(args, 2))) {
        Report("Illegal Buffer ID");
        return RValue_SetReal(result, -1);
    }
    zzSocket* s = SocketArg(args, 0);
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!s || !SendBytes(args, 2, 3, &bytes, &size)) return RValue_SetReal(result, -1);
    Winsock_Start();
    const int32_t r = s->SendBroadcast(ZZGI32(args, 1), bytes, size);
    // SendBroadcast answers 0 for success, which becomes the byte count for the script: a
    // broadcast of 100 bytes returns 100. Any other answer is passed on unchanged.
    RValue_SetReal(result, r == 0 ? size : r);
}

QB_BUILTIN(F_NetworkSendUdp) {
    const int id = ZZGI32(args, 0);
    zzSocket* s = Network_SocketOf(id);
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!s || !SendBytes(args, 3, 4, &bytes, &size)) return RValue_SetReal(result, -1);
    const char* host = ZZGS(args, 1);
    const int port = ZZGI32(args, 2);
    // The reliable layer works by slot id, the same key Rely_ForgetSocket uses when the slot is
    // destroyed, so it gets the id and not the socket. The plain path below asks SendTo for a
    // header through its last argument.
    if (s->m_reliable) return RValue_SetReal(result, Rely_Send(id, host, port, bytes, size));
    RValue_SetReal(result, s->SendTo(host, port, bytes, size, true));
}

QB_BUILTIN(F_NetworkSendUdpRaw) {
    zzSocket* s = SocketArg(args, 0);
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!s || !SendBytes(args, 3, 4, &bytes, &size)) return RValue_SetReal(result, -1);
    // m_reliable is not looked at here, so raw datagrams go past the reliable layer even on a
    // socket that network_set_config has made reliable.
    RValue_SetReal(result, s->SendTo(ZZGS(args, 1), ZZGI32(args, 2), bytes, size, false));
}

QB_BUILTIN(F_NetworkResolve) {
    Winsock_Start();
    char text[16] = {};
    RValue_SetString(result, Network_ResolveToText(ZZGS(args, 0), text) ? text : "");
}

QB_BUILTIN(F_NetworkDestroy) { Network_DestroySlot(ZZGI32(args, 0)); }

QB_BUILTIN(F_NetworkSetTimeout) {
    zzSocket* s = SocketArg(args, 0);
    RValue_SetReal(result, s ? s->SetTimeouts(ZZGI32(args, 1), ZZGI32(args, 2)) : 0);
}

QB_BUILTIN(F_NetworkSetConfig) {
    const int32_t parameter = ZZGI32(args, 0);
    NetworkSettings& settings = Network_Settings();
    switch (parameter) {
        case 0: settings.connectTimeoutMs = ZZGI32(args, 1); break;
        case 1: settings.nonBlockingConnect = ZZGB(args, 1); break;
        case 2:
        // Cases 2 and 3 share this body: the second argument is a socket id and the parameter
        // itself is the switch, 2 turning reliable on and 3 turning it off. An unused id or a
        // server's id changes nothing, and the result is still 0.
        case 3: {
            const NetworkSlot* slot = Network_Slot(ZZGI32(args, 1));
            if (slot && slot->inUse && slot->socket && !slot->server) slot->socket->m_reliable = parameter == 2;
            break;
        }
        default:
            Report("network_set_config : unknown parameter");
            return RValue_SetReal(result, -1);
    }
    RValue_SetReal(result, 0);
}

}  // namespace

// Clearing the table first means that registering again starts with every slot free. The number
// after each function is its argument count and has to cover the highest index the function reads:
// network_send_broadcast reads args[3], so it declares 4.
void Network_RegisterFunctions() {
    Network_ClearTable();
    Function_Add("network_create_socket", F_NetworkCreateSocket, 1, false);
    Function_Add("network_create_socket_ext", F_NetworkCreateSocketExt, 2, false);
    Function_Add("network_create_server", F_NetworkCreateServer, 3, false);
    Function_Add("network_create_server_raw", F_NetworkCreateServerRaw, 3, false);
    Function_Add("network_connect", F_NetworkConnect, 3, false);
    Function_Add("network_connect_raw", F_NetworkConnectRaw, 3, false);
    Function_Add("network_send_packet", F_NetworkSendPacket, 3, false);
    Function_Add("network_send_raw", F_NetworkSendRaw, 3, false);
    Function_Add("network_send_broadcast", F_NetworkSendBroadcast, 4, false);
    Function_Add("network_send_udp", F_NetworkSendUdp, 5, false);
    Function_Add("network_send_udp_raw", F_NetworkSendUdpRaw, 5, false);
    Function_Add("network_resolve", F_NetworkResolve, 1, false);
    Function_Add("network_destroy", F_NetworkDestroy, 1, false);
    Function_Add("network_set_timeout", F_NetworkSetTimeout, 3, false);
    Function_Add("network_set_config", F_NetworkSetConfig, 2, false);
}
