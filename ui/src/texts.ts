// Every text the interface shows, in its own language (Brazilian Portuguese).
// Screens read from here instead of writing literals, so wording lives in one place.

export const texts = {
  app: {
    name: "Quorvanto",
    pending: "…",
  },
  main: {
    version: "Versão",
    backend: "Núcleo",
  },
  backend: {
    connected: "conectado",
    disconnected: "desconectado",
  },
  liveClip: {
    title: "Extração",
  },
  moments: {
    title: "Momentos",
  },
  notFound: {
    title: "Página não encontrada",
    home: "Voltar ao início",
  },
  bridge: {
    outsideShell: (command: string) => `${command}: indisponível fora do aplicativo`,
  },
} as const;

export type Texts = typeof texts;
