#include "dispatcher/core/EmulatorClient.h"

TEmulatorClient::TEmulatorClient(int32_t Unit, uint16_t Port, int32_t MaxRequests)
    : Unit(Unit)
    , Port(Port)
    , MaxRequests(MaxRequests)
{
}

bool TEmulatorClient::Admit()
{
    if (Requests.fetch_add(1, std::memory_order_relaxed) >= MaxRequests && MaxRequests > 0) {
        Requests.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

TEmulatorClient* FindEmulatorClientIn(const TEmulatorClientList& Clients, uint8_t UnitId)
{
    for (auto client = Clients.rbegin(); client != Clients.rend(); ++client)
        if ((*client)->Unit == int32_t { UnitId })
            return client->get();
    return nullptr;
}
