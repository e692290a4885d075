-- The web server's share of one client address (mod_magnet, on every
-- request): a request of a client that holds more than `share`
-- connections, counted over all of them (those still sending their head
-- included), is answered 503 with Retry-After at once.
local share = 32
local r = lighty.r
local client = r.req_attr["request.remote-addr"]
local held = 0
for other in lighty.server.irequests() do
  if other.req_attr["request.remote-addr"] == client then held = held + 1 end
end
if held > share then
  r.resp_header["Retry-After"] = "1"
  return 503
end
return 0
