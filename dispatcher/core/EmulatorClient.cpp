/*
 * Spreads the requests for one emulator over its links in turn and counts those under way to
 * enforce the limit. The deadline is fixed on entry and handed to the link.
 */
#include "dispatcher/core/EmulatorClient.h"

TEmulatorClient::TEmulatorClient(int32_t Unit, uint16_t Port, int32_t MaxRequests, size_t Links)
    : Unit(Unit)
    , Port(Port)
    , MaxRequests(MaxRequests)
{
    // At least one link, since Exchange divides by their number.
    for (size_t i = 0; i < std::max<size_t>(Links, 1); ++i)
        this->Links.push_back(std::make_unique<TEmulatorLink>(Port, AnswerTimeout));
}

TExchangeResult TEmulatorClient::Exchange(std::span<const uint8_t> Request, TModBusRequestBuffer& Answer)
{
    const auto deadline = TEmulatorLink::TClock::now() + AnswerTimeout;
    // fetch_add returns the count before this request: with a limit of 2, the third sees 2, takes
    // its own count back and is refused.
    if (Requests.fetch_add(1) >= MaxRequests && MaxRequests > 0) {
        Requests.fetch_sub(1);
        return { TExchangeStage::NotConnected };
    }
    TEmulatorLink& link = *Links[NextLink.fetch_add(1, std::memory_order_relaxed) % Links.size()];
    const TExchangeResult result = link.Exchange(Request, Answer, deadline);
    Requests.fetch_sub(1);
    return result;
}

void TEmulatorClient::Abort()
{
    for (const auto& link : Links)
        link->Abort();
}

TEmulatorClient* FindEmulatorClientIn(const TEmulatorClientList& Clients, uint8_t UnitId)
{
    for (auto client = Clients.rbegin(); client != Clients.rend(); ++client)
        if ((*client)->Unit == int32_t { UnitId })
            return client->get();
    return nullptr;
}
