// Twitch chat lines in the shape Twitch sends them, for tests and the benchmark.
export const IRC = {
  privmsg:
    "@badge-info=subscriber/14;badges=subscriber/12,moderator/1;client-nonce=a1b2;color=#1E90FF;display-name=Fulano;emotes=25:0-4,12-16/1902:6-10;first-msg=0;flags=;id=b34ccfc7-4977-403a-8a94-33c6bac34fb8;mod=0;returning-chatter=0;room-id=1337;subscriber=1;tmi-sent-ts=1740859200123;turbo=0;user-id=9001;user-type= :fulano!fulano@fulano.tmi.twitch.tv PRIVMSG #foo :Kappa Keepo Kappa",
  bits: "@badges=bits/100;bits=100;color=;display-name=Cheerer;id=cheer-1;room-id=1337;tmi-sent-ts=1740859201000 :cheerer!cheerer@cheerer.tmi.twitch.tv PRIVMSG #foo :cheer100 valeu!",
  reply:
    "@badges=vip/1;color=#FF0000;display-name=Resp;first-msg=1;id=r-1;reply-parent-display-name=Outro;reply-parent-msg-body=oi\\sgalera\\:\\s\\\\o/;reply-parent-msg-id=p-1;reply-parent-user-login=OUTRO;room-id=1337;tmi-sent-ts=1740859202000 :resp!resp@resp.tmi.twitch.tv PRIVMSG #foo :@Outro oi",
  sub: "@badges=subscriber/0;color=#00FF7F;display-name=Novo;id=s-1;login=novo;msg-id=sub;msg-param-cumulative-months=1;msg-param-sub-plan=1000;msg-param-streak-months=0;system-msg=Novo\\ssubscribed\\sat\\sTier\\s1.;tmi-sent-ts=1740859203000 :tmi.twitch.tv USERNOTICE #foo",
  resub: "@color=;display-name=Velho;id=s-2;login=Velho;msg-id=resub;msg-param-cumulative-months=24;msg-param-streak-months=3;msg-param-sub-plan=Prime;system-msg=Velho\\ssubscribed\\swith\\sPrime.;tmi-sent-ts=1740859204000 :tmi.twitch.tv USERNOTICE #foo :24 meses!",
  subgift: "@display-name=Doador;id=s-3;login=doador;msg-id=subgift;msg-param-months=1;msg-param-recipient-display-name=Sortudo;msg-param-recipient-user-name=sortudo;msg-param-sub-plan=1000;system-msg=Doador\\sgifted\\sa\\sTier\\s1\\ssub\\sto\\sSortudo!;tmi-sent-ts=1740859205000 :tmi.twitch.tv USERNOTICE #foo",
  mystery: "@display-name=Generoso;id=s-4;login=generoso;msg-id=submysterygift;msg-param-mass-gift-count=5;msg-param-sub-plan=1000;system-msg=Generoso\\sis\\sgifting\\s5\\sTier\\s1\\sSubs!;tmi-sent-ts=1740859206000 :tmi.twitch.tv USERNOTICE #foo",
  raid: "@display-name=raider_login;id=s-5;login=raider_login;msg-id=raid;msg-param-displayName=Raider;msg-param-login=raider_login;msg-param-viewerCount=321;system-msg=321\\sraiders\\sfrom\\sRaider\\shave\\sjoined!;tmi-sent-ts=1740859207000 :tmi.twitch.tv USERNOTICE #foo",
  unmapped: "@display-name=X;id=s-6;login=x;msg-id=announcement;system-msg=;tmi-sent-ts=1740859208000 :tmi.twitch.tv USERNOTICE #foo :Anúncio",
  clearmsg: "@login=fulano;room-id=;target-msg-id=b34ccfc7-4977-403a-8a94-33c6bac34fb8;tmi-sent-ts=1740859209000 :tmi.twitch.tv CLEARMSG #foo :Kappa Keepo Kappa",
  timeout: "@ban-duration=600;room-id=1337;target-user-id=9001;tmi-sent-ts=1740859210000 :tmi.twitch.tv CLEARCHAT #foo :Fulano",
  ban: "@room-id=1337;target-user-id=9001;tmi-sent-ts=1740859211000 :tmi.twitch.tv CLEARCHAT #foo :fulano",
  clear: "@room-id=1337;tmi-sent-ts=1740859212000 :tmi.twitch.tv CLEARCHAT #foo",
  ping: "PING :tmi.twitch.tv",
  roomstate: "@emote-only=0;followers-only=-1;r9k=0;room-id=1337;slow=0;subs-only=0 :tmi.twitch.tv ROOMSTATE #foo",
} as const;
