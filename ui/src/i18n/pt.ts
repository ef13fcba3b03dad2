// The interface's own language (Brazilian Portuguese). Keys are joined with "."
// (`dependencies.phase.download`); "_one"/"_other" are the plural forms of a
// `count`, "_linux"/"_macos"/"_windows" the variants of the platform context.

export const pt = {
  app: {
    name: "Quorvanto",
    pending: "…",
    loading: "Carregando",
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
  languages: {
    pt: "Português",
    en: "English",
  },
  theme: {
    light: "Claro",
    dark: "Escuro",
    system: "Sistema",
  },
  shortcuts: {
    needModifier: "Use Ctrl, Alt ou Meta junto com a tecla, senão o atalho dispararia sozinho.",
    needModifier_linux: "Use Ctrl, Alt ou Super junto com a tecla, senão o atalho dispararia sozinho.",
    needModifier_windows: "Use Ctrl, Alt ou Win junto com a tecla, senão o atalho dispararia sozinho.",
    needModifier_macos: "Use Control, Option ou Cmd junto com a tecla, senão o atalho dispararia sozinho.",
    actions: {
      theme: "Trocar o tema",
      language: "Trocar o idioma",
    },
    off: "Desligado",
    capturing: "Pressione as teclas…",
    disable: "Desativar",
    conflict: "Essa combinação já é o atalho da outra ação.",
    help: "Clique no atalho e pressione a combinação que você quer. Esc cancela, Backspace desliga.",
    reset: "Restaurar padrão",
  },
  dependencies: {
    title: "Dependências necessárias",
    tools: {
      ffmpeg: "FFmpeg",
      ytdlp: "yt-dlp",
      deno: "Deno",
    },
    installed: "Instalado",
    otherBuild: "Outra versão",
    notInstalled: "Não instalado",
    pinnedNote: "O Quorvanto usa o FFmpeg na versão {{version}}; uma outra versão já instalada é trocada por ela.",
    phase: {
      download: "Baixando",
      extract: "Extraindo",
      done: "Concluído",
    },
    install: "Instalar dependências",
    installing: "Instalando…",
    quit: "Fechar o programa",
  },
  encoderSetup: {
    title: "Escolha o codificador de vídeo",
    description: "Ele faz a renderização das edições e dos cortes. Dá para trocar depois nas configurações.",
    detecting: "Verificando a placa de vídeo…",
    recommended: "Recomendado",
    cpuDesc: "Funciona em qualquer máquina, mais lento",
    nvidiaDesc: "Rápido, requer placa NVIDIA com NVENC",
    vaapiDesc: "Rápido, para placas AMD e Intel (VAAPI)",
    amdDesc: "Rápido, requer placa AMD com AMF",
    appleDesc: "Rápido, usa o codificador de vídeo do Mac",
    notFound: "Não encontrada nesta máquina",
  },
  encoderCheck: {
    title: "O codificador {{current}} não funcionou",
    description:
      "A verificação desta máquina não encontrou esse codificador; a placa de vídeo ou o driver podem ter mudado. As renderizações com ele podem falhar.",
    keep: "Manter {{current}}",
    use: "Usar {{recommended}}",
  },
  updateGate: {
    title: "Atualização necessária",
    description: "Uma nova versão do Quorvanto está disponível. Atualize para continuar usando o programa.",
    readyTitle: "Pronto para reiniciar",
    readyDescription: "A atualização foi instalada com sucesso. O programa vai reiniciar.",
    errorTitle: "Erro ao atualizar",
    errorDescription: "Não foi possível instalar a atualização. Confira sua conexão e tente de novo.",
    downloadingTitle: "Baixando atualização",
    downloadingDescription: "A nova versão está sendo baixada e instalada. Não feche o programa.",
    currentVersion: "Versão atual",
    newVersion: "Nova versão",
    progress: "Progresso",
    restarting: "Reiniciando o Quorvanto…",
    retry: "Tentar novamente",
    downloading: "Baixando…",
    updateNow: "Atualizar agora",
    starting: "Iniciando…",
    skip: "Continuar sem atualizar",
    notes: {
      title: "O que mudou",
      more: "Ver tudo",
      less: "Ver menos",
    },
  },
  window: {
    minimize: "Minimizar",
    maximize: "Maximizar",
    restore: "Restaurar",
    close: "Fechar",
  },
  closeApp: {
    title: "Fechar o programa?",
    description: "Qualquer tarefa em andamento será encerrada imediatamente e o progresso não será salvo.",
    listTitle: "Será encerrado",
    downloads: "Downloads em andamento",
    recordings: "Gravações ao vivo",
    edits: "Edições não salvas",
    cancel: "Cancelar",
    confirm: "Fechar programa",
  },
  disk: {
    low: {
      title: "Pouco espaço em disco",
      description:
        "Apenas {{free}} livres. Baixar, gravar, editar e outras operações estão bloqueadas, exclua arquivos para liberar espaço.",
      close: "Fechar",
    },
  },
  support: {
    title: "Central de ajuda",
    description:
      "Conte o que está acontecendo e diga por onde falar com você. O pedido vai com a sua conta, então não precisa se identificar.",
    openRequest: "Abrir um pedido",
    reason: {
      label: "O que está acontecendo",
      hint: "Conte com detalhe o que você tentou fazer e o que aconteceu. Quanto mais específico, mais rápido se resolve.",
      placeholder: "Exemplo: tentei salvar um clipe de 2 minutos e o programa parou em 40%.",
      missing_one: "Falta {{count}} caractere.",
      missing_other: "Faltam {{count}} caracteres.",
    },
    where: {
      label: "Onde falar com você",
      hint: "Escolha por onde quer ser respondido.",
    },
    channel: {
      discord: "Discord",
      email: "E-mail",
    },
    contact: {
      label: "Seu contato",
      hint: {
        discord: "Seu usuário do Discord, sem o arroba.",
        email: "Pode ser um e-mail diferente do da sua conta.",
      },
      placeholder: {
        discord: "seu.usuario",
        email: "voce@exemplo.com",
      },
    },
    submit: "Enviar pedido",
    sending: "Enviando",
    cancel: "Cancelar",
    rateLimited: "Você já tem um pedido recente. Pode enviar outro em {{time}}.",
    retryHours_one: "{{count}} hora",
    retryHours_other: "{{count}} horas",
    retryMinutes_one: "{{count}} minuto",
    retryMinutes_other: "{{count}} minutos",
    errors: {
      signedOut: "Entre na sua conta para abrir um pedido de ajuda.",
      invalidReason: "Escreva um pouco mais sobre o que está acontecendo.",
      invalidContact: "Contato inválido para o canal escolhido.",
      invalidChannel: "Canal inválido.",
      offline: "Não foi possível enviar agora. Confira sua conexão e tente de novo.",
    },
    done: {
      title: "Pedido enviado",
      description: "Recebemos seu pedido e vamos falar com você pelo caminho que escolheu.",
      openDiscord: "Abrir o Discord",
    },
    community: {
      title: "Comunidade",
      name: "Comunidade do Quorvanto no Discord",
      description: "O lugar de falar na hora, com quem usa o programa e com quem faz ele.",
      join: "Entrar",
      perks: {
        help: "Ajuda rápida, de quem já passou pelo mesmo problema.",
        news: "Avisos de atualização e do que está sendo feito.",
        ideas: "Espaço para sugerir e para contar o que não funcionou.",
      },
      note: "A comunidade é aberta e não substitui o chamado: o pedido daqui é o que fica registrado na sua conta.",
    },
  },
  errorPage: {
    eyebrow: "Erro",
    title: "Algo quebrou",
    description: "Tente de novo. Se continuar, fale com a gente no Discord.",
    retry: "Tentar de novo",
    home: "Voltar para o início",
    help: "Pedir ajuda",
  },
  notFound: {
    eyebrow: "404",
    title: "Página não encontrada",
    description: "Esta tela não existe por aqui.",
    home: "Voltar para o início",
  },
};

/** The shape every table shares: the same keys, each a text. */
type Shape<T> = { [K in keyof T]: T[K] extends string ? string : Shape<T[K]> };
export type Table = Shape<typeof pt>;
